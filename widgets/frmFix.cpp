#include "widgets/frmFix.h"

#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/Recovery.h"
#include "core/StatusAndSound.h"
#include "core/TextLines.h"
#include "widgets/TextGuard.h"
#include "widgets/TextPrinter.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace oskelo {

namespace {

// Lines longer than this are shown unwrapped, with a horizontal scroll bar.
constexpr qsizetype LongestWrappedLine = 4096;

qsizetype longestLine(QStringView text)
{
    qsizetype longest = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        longest = std::max(longest, (end < 0 ? text.size() : end) - start);
        if (end < 0)
            return longest;
        start = end + 1;
    }
}

} // namespace

QString recoveryWaitingText()
{
    return QStringLiteral("Analyzing file...\nPLEASE WAIT...");
}

frmFix::frmFix(QWidget *parent) : QWidget(parent, fixedDialogFlags(Qt::Window, CloseBox::Shown))
{
    setObjectName(QStringLiteral("frmFix"));
    setWindowTitle(QStringLiteral("Information Retrieval Service"));
    setAttribute(Qt::WA_DeleteOnClose);

    const auto label = [this](const char *name, const QString &text, bool bold) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        } else {
            l->setWordWrap(true);
        }
        return l;
    };
    Label2 = label("Label2", QStringLiteral("Option 1:"), true);
    Label1 = label("Label1",
                   QStringLiteral("If everything looks ok on the main screen, just save the file and the errors that "
                                  "showed up during file open will be fixed. "),
                   false);
    Label3 = label("Label3", QStringLiteral("Option 2:"), true);
    Label4 = label("Label4",
                   QStringLiteral("If the file is totally screwed, click on Recover Info. The result will be displayed "
                                  "in the text box below. You may then copy it or print it out."),
                   false);

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setMinimumHeight(220);
    Text1->setTabChangesFocus(true); // leaving it by the keyboard, as every other box

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    Command1 = button("Command1", QStringLiteral("Print"));
    Command3 = button("Command3", QStringLiteral("Recover Information"));
    Command2 = button("Command2", QStringLiteral("Close"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    auto *options = new QGridLayout;
    options->addWidget(Label2, 0, 0);
    options->addWidget(Label1, 0, 1);
    options->addWidget(Label3, 1, 0);
    options->addWidget(Label4, 1, 1);
    options->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addStretch(1);
    buttons->addWidget(Command3);
    buttons->addStretch(1);
    buttons->addWidget(Command2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addWidget(Text1, 1);
    layout->addLayout(buttons);

    resize(520, 420);
    setFixedSize(sizeHint().expandedTo(QSize(520, 420)));
}

void frmFix::Command3_Click()
{
    // The waiting text is drawn by letting events run once; a second press
    // or a close that comes in then must not start a scan inside this one
    // or take the window away under it.
    if (scanning_)
        return;
    scanning_ = true;
    setCursor(Qt::WaitCursor);
    Text1->setPlainText(recoveryWaitingText());
    letEventsRun();

    const RecoveryScan scan = scanFileForRecovery(state().CurrentFilePath);
    PlaySoundCue(QStringLiteral("done.wav"));
    const QString shown = crlfToLf(scan.text);
    // Wrapping one paragraph of a megabyte (a file without markers or line
    // breaks, a picture opened by mistake) takes the text box a minute and
    // more; without wrapping it takes well under a second.
    Text1->setLineWrapMode(longestLine(shown) > LongestWrappedLine ? QPlainTextEdit::NoWrap
                                                                    : QPlainTextEdit::WidgetWidth);
    Text1->setPlainText(shown);
    unsetCursor();
    scanning_ = false;
    // Where and why the scan stopped is for the user, not part of the data
    // that the box offers to copy and print.
    if (!scan.complete)
        dialogs().message(recoveryStopText(scan));
    if (closeAfterScan_)
        close();
}

void frmFix::Command1_Click()
{
    QString why;
    if (!textPrinter().printText(lfToCrlf(plainBoxText(Text1)) + QStringLiteral("\r\n"), why)) {
        dialogs().message(why);
        return;
    }
    dialogs().message(QStringLiteral("Job submitted to your default printer!"));
}

void frmFix::Command2_Click()
{
    close();
}

void frmFix::closeEvent(QCloseEvent *event)
{
    if (scanning_) {
        closeAfterScan_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace oskelo
