// The Notes and Miscellaneous pages: the information topics, each a text
// file in the Information folder beside the program. (The notes box is
// loaded and saved by the start-up and the shut-down.)

#include "mainwindow/frmMain.h"

#include "core/Cp1252.h"
#include "core/DurableWrite.h"
#include "core/FileNames.h"
#include "core/Platform.h"
#include "core/RegularFile.h"
#include "core/StatusAndSound.h"
#include "core/TextLines.h"
#include "widgets/TextGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>

namespace oskelo {
namespace {

QString numbered(int number, const QString &text)
{
    return QStringLiteral("%1: %2").arg(number).arg(text);
}

} // namespace

QString frmMain::topicPath(const QString &name) const
{
    return QDir(topicFolder_).filePath(name);
}

void frmMain::setTopicFolder(const QString &folder)
{
    topicFolder_ = folder;
    refreshTopicList();
}

void frmMain::refreshTopicList()
{
    QStringList names;
    const QDir dir(topicFolder_);
    if (!topicFolder_.isEmpty() && dir.exists())
        names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    File1->clear();
    File1->addItems(names);
}

void frmMain::File1_Click(const QString &name)
{
    if (!isPlainFileName(name))
        return;
    if (!QFileInfo(topicFolder_).isDir()) {
        QDir().mkpath(topicFolder_);
        refreshTopicList();
        return;
    }

    if (TopicChanged && !CurrentTopic.isEmpty()) {
        QByteArray bytes;
        if (!appendCp1252(topicText() + QStringLiteral("\r\n"), bytes)) {
            ShowStatusMessage(numbered(file_error::AccessError,
                                       QStringLiteral("The topic \"%1\" holds a character that its file "
                                                      "cannot hold; it was not saved.")
                                           .arg(CurrentTopic)));
            return;
        }
        FileFailure failure;
        if (!replaceFileDurably(topicPath(CurrentTopic), bytes, failure, WhenFolderRefusesNewFiles::WriteInPlace)) {
            ShowStatusMessage(numbered(failure.number, failure.description));
            return;
        }
    }

    // Read as the notes are: a FIFO would hold the window for ever, and a
    // huge file brings the box's layout down.
    FileFailure failure;
    const std::optional<QByteArray> bytes =
        readRegularFile(topicPath(name), TextPageFileLimit, QStringLiteral("a topic"), failure);
    if (!bytes) {
        ShowStatusMessage(numbered(failure.number, failure.description));
        return;
    }
    Text1->setPlainText(crlfToLf(decodeCp1252(*bytes)));
    TopicChanged = false;
    CurrentTopic = name;
    PlaySoundCue(QStringLiteral("done.wav"));
}

void frmMain::Command1_Click()
{
    const QString name =
        dialogs().inputBox(QStringLiteral("Enter name of the topic: "), QStringLiteral("Filename"), QString());
    if (name.isEmpty())
        return;
    if (!isPlainFileName(name)) {
        dialogs().message(QStringLiteral("\"%1\" cannot be the name of a topic: a name cannot hold \"/\" or \"\\\", "
                                         "and cannot be \".\" or \"..\".")
                              .arg(name));
        return;
    }
    if (!QFileInfo(topicFolder_).isDir()) {
        QDir().mkpath(topicFolder_);
        refreshTopicList();
    }
    QFile file(topicPath(name));
    if (file.exists()) {
        // Its text stays as it is.
        dialogs().message(QStringLiteral("There is already a topic named \"%1\".").arg(name));
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        dialogs().message(QStringLiteral("The topic \"%1\" could not be made: %2").arg(name, file.errorString()));
        return;
    }
    file.close();
    refreshTopicList();
}

void frmMain::Command2_Click()
{
    // No question and no message: a name not selected or a file already gone
    // leaves nothing to do but refresh.
    const QList<QListWidgetItem *> selected = File1->selectedItems();
    if (!selected.isEmpty() && isPlainFileName(selected.constFirst()->text()))
        QFile::remove(topicPath(selected.constFirst()->text()));
    refreshTopicList();
}

} // namespace oskelo
