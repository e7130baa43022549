#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace oskelo {
namespace {

bool isNamePattern(const QString &name) { return name.contains(u'*') || name.contains(u'?'); }

// The filter entry that lists `pattern` among its own ("Excel sheet
// (*.xls)" for "*.xls"), or the entry that is the pattern; -1 for none.
qsizetype entryOfPattern(const QStringList &entries, const QString &pattern)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &entry = entries.at(i);
        const qsizetype open = entry.lastIndexOf(u'(');
        const qsizetype close = entry.lastIndexOf(u')');
        const QString patterns = open >= 0 && close > open ? entry.mid(open + 1, close - open - 1) : entry;
        if (patterns.split(u' ', Qt::SkipEmptyParts).contains(pattern))
            return i;
    }
    return -1;
}

// A pattern in the name box ("*.xls") narrows the listing to it, as in the
// dialogs the program was made for, rather than naming a file called
// "*.xls": accepting it keeps the dialog open, showing only what matches.
class FileDialog final : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    // Shows only the files matching `pattern`, with the pattern in the name box.
    void narrowTo(const QString &pattern)
    {
        QStringList entries = nameFilters();
        qsizetype entry = entryOfPattern(entries, pattern);
        if (entry < 0) {
            entries.prepend(pattern);
            setNameFilters(entries);
            entry = 0;
        }
        selectNameFilter(entries.at(entry));
        selectFile(pattern);
    }

    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && isNamePattern(QFileInfo(chosen.constFirst()).fileName())) {
            narrowTo(QFileInfo(chosen.constFirst()).fileName());
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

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

QString QtDialogs::passwordBox(const QString &prompt, const QString &title)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), title, prompt, QLineEdit::Password, QString(), &ok);
    return ok ? text : QString();
}


std::optional<QString> QtDialogs::chooseFile(const FileRequest &request)
{
    FileDialog dialog(QApplication::activeWindow(), request.title);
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
    // The filter entries the caller gives are all the list offers.
    dialog.setNameFilters(filters);
    // A pattern as the initial name ("*.adr") stands in the name box and
    // narrows the listing to the files the caller can use, with the entry of
    // the list that holds it chosen; a plain name is offered as the name to
    // choose.
    if (isNamePattern(request.fileName))
        dialog.narrowTo(request.fileName);
    else if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    if (request.chosenFilter)
        *request.chosenFilter = dialog.selectedNameFilter();
    return QFileInfo(dialog.selectedFiles().constFirst()).absoluteFilePath();
}

} // namespace oskelo
