#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace oskelo {

QtDialogs::QtDialogs(QString title) : title_(std::move(title)) {}

void QtDialogs::message(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, title_, text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogs::askYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, title_, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool QtDialogs::askOkCancel(const QString &text)
{
    QMessageBox box(QMessageBox::Question, title_, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

int QtDialogs::askChoice(const QString &text, const QStringList &answers)
{
    QMessageBox box(QMessageBox::Question, title_, text, QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    // No button has the reject role, so Esc and the close box do nothing:
    // the question is answered by one of its buttons.
    for (const QString &answer : answers)
        buttons << box.addButton(answer, QMessageBox::AcceptRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons.constFirst()));
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

QString QtDialogs::inputBox(const QString &prompt, const QString &title, const QString &preset)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Normal, preset, &ok);
    return ok ? text : QString();
}


std::optional<QString> QtDialogs::chooseFile(const FileRequest &request)
{
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    dialog.setAcceptMode(request.mode == FileRequest::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!request.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(request.defaultExtension);
    QStringList filters;
    if (!request.filter.isEmpty())
        filters << request.filter.split(QStringLiteral(";;"));
    // With several types on offer, a typed name without an extension takes
    // the one of the type chosen in the list.
    if (filters.size() > 1)
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
            const qsizetype star = filter.indexOf(QStringLiteral("(*."));
            const qsizetype end = filter.indexOf(u')', star);
            if (star >= 0 && end > star + 3)
                dialog.setDefaultSuffix(filter.mid(star + 3, end - star - 3));
        });
    // A pattern as the initial name ("*.adr") narrows the listing, as the
    // original dialogs did; a plain name is offered as the name to choose.
    const bool isPattern = request.fileName.contains(u'*') || request.fileName.contains(u'?');
    if (isPattern && !request.filter.contains(request.fileName))
        filters.prepend(request.fileName);
    // The filter entries the caller gives are all the list offers.
    dialog.setNameFilters(filters);
    if (!request.fileName.isEmpty() && !isPattern)
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

} // namespace oskelo
