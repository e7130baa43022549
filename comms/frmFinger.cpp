#include "comms/frmFinger.h"

#include "comms/CommsWindows.h"
#include "comms/FingerText.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/TextLines.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHostInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTimer>

namespace oskelo {
namespace {

constexpr quint16 FingerPort = 79;
// How often a long conversion lets window events run.
constexpr qint64 YieldMilliseconds = 5;

QPointer<frmFinger> &theWindow()
{
    static QPointer<frmFinger> window;
    return window;
}

// The address to connect to: the first IPv4 one when there is one (a
// finger server listens there far more often), else the first.
QHostAddress chooseAddress(const QList<QHostAddress> &addresses)
{
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            return a;
    }
    return addresses.constFirst();
}

// Whether every character of `font`, as the font system gives it, is as
// wide as every other: fontconfig marks the face monospaced, and "iiii" is
// as wide as "WWWW".
bool trulyFixedPitch(const QFont &font)
{
    const QFontInfo shown(font);
    const QFontMetrics metrics(font);
    return shown.fixedPitch() && QFontDatabase::isFixedPitch(shown.family()) &&
           metrics.horizontalAdvance(QStringLiteral("iiii")) == metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

// The terminal font of the answer, in which the columns of a finger answer
// line up. The desktop's fixed font first; but fontconfig's "monospace" may
// be a face it does not mark monospaced (Noto Sans Mono, where
// fonts-noto-mono is installed), so then the first face that is.
QFont answerFont()
{
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (trulyFixedPitch(desktop))
        return desktop;
    QStringList families = {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                            QStringLiteral("Noto Mono"), QStringLiteral("Courier New"),
                            QStringLiteral("Nimbus Mono PS"), QStringLiteral("FreeMono")};
    families += QFontDatabase::families();
    for (const QString &family : std::as_const(families)) {
        if (!QFontDatabase::isFixedPitch(family))
            continue;
        QFont candidate(family);
        if (desktop.pointSizeF() > 0)
            candidate.setPointSizeF(desktop.pointSizeF());
        if (trulyFixedPitch(candidate))
            return candidate;
    }
    return desktop;
}

} // namespace

namespace comms {

void ShowFingerWindow()
{
    frmFinger *window = frmFinger::openWindow();
    const bool loading = !window;
    if (loading)
        window = new frmFinger(mainWindow());
    ProgramState &st = state();
    if (!st.hasCurrentRecord()) {
        dialogs().message(QStringLiteral("No contact is selected."));
        if (frmFinger *open = frmFinger::openWindow())
            open->close();
        return;
    }
    window->findChild<QLineEdit *>(QStringLiteral("tFinger"))->setText(st.currentRecord().Email());
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace comms

frmFinger::frmFinger(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFinger"));
    setWindowTitle(QStringLiteral("Finger"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);

    tFinger = new QLineEdit(this);
    tFinger->setObjectName(QStringLiteral("tFinger"));
    tFinger->setGeometry(twipsToPixels(60), twipsToPixels(60), twipsToPixels(5895), twipsToPixels(315));
    tFinger->installEventFilter(this);

    Command1 = new QPushButton(QStringLiteral("Finger"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsToPixels(6060), twipsToPixels(45), twipsToPixels(1455), twipsToPixels(345));
    connect(Command1, &QPushButton::clicked, this, &frmFinger::Command1_Click);

    Text2 = new QPlainTextEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Text2->setTabChangesFocus(true); // leaving it by the keyboard, as every other box
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text2->setFont(answerFont());
    Text2->setGeometry(0, twipsToPixels(480), twipsToPixels(DesignClientWidth - 100),
                       twipsToPixels(DesignClientHeight - 1290));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    panel1_ = new QLabel(QStringLiteral("Idle"), StatusBar1);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(panel1_, 1);

    dsSocket1 = new QTcpSocket(this);
    dsSocket1->setObjectName(QStringLiteral("dsSocket1"));
    connect(dsSocket1, &QTcpSocket::connected, this, &frmFinger::dsSocket1_Connect);
    connect(dsSocket1, &QTcpSocket::readyRead, this, &frmFinger::dsSocket1_DataArrival);
    connect(dsSocket1, &QTcpSocket::errorOccurred, this, &frmFinger::dsSocket1_Error);

    resize(twipsToPixels(DesignClientWidth), twipsToPixels(DesignClientHeight));
    if (!theWindow())
        theWindow() = this;
}

frmFinger::~frmFinger()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    dsSocket1->disconnect(this);
    dsSocket1->abort();
}

frmFinger *frmFinger::openWindow() { return theWindow(); }

QString frmFinger::statusText() const { return panel1_->text(); }
void frmFinger::setStatus(const QString &text) { panel1_->setText(text); }

QString frmFinger::cutNotice()
{
    return QStringLiteral("The answer was cut: the server sent more than %1 MB.").arg(FingerAnswerLimit / (1024 * 1024));
}

void frmFinger::Command1_Click()
{
    const quint64 query = ++generation_;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    // One connection at a time: a new query ends the one before.
    dsSocket1->abort();
    fingerQuery_.clear();
    fingerReply_.clear();

    const QString text = tFinger->text();
    // The query comes from a contact's Email: a line break in it would put
    // lines of its own into the request.
    if (fingerQueryHasControl(text)) {
        fail(QStringLiteral("The query holds a line break or another control character."));
        return;
    }
    const FingerTarget target = splitFingerQuery(text);
    fingerQuery_ = target.user;
    setStatus(QStringLiteral("Looking up ") + target.host + QStringLiteral("..."));
    setCursor(Qt::WaitCursor);
    const QPointer<frmFinger> alive(this);
    letEventsRun();
    if (!alive || generation_ != query)
        return;
    if (target.host.isEmpty()) {
        fail(QStringLiteral("No host name is given after the \"@\"."));
        return;
    }
    lookupId_ = QHostInfo::lookupHost(target.host, this, &frmFinger::lookedUp);
}

void frmFinger::lookedUp(const QHostInfo &info)
{
    if (info.lookupId() != lookupId_)
        return;
    lookupId_ = -1;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail(info.errorString());
        return;
    }
    const QHostAddress address = chooseAddress(info.addresses());
    setStatus(QStringLiteral("Connecting to ") + address.toString() + QStringLiteral("..."));
    dsSocket1->connectToHost(address, FingerPort);
}

void frmFinger::fail(const QString &description)
{
    unsetCursor();
    dialogs().message(description);
    setStatus(QStringLiteral("Idle"));
}

void frmFinger::dsSocket1_Connect()
{
    setStatus(QStringLiteral("Waiting for reply..."));
    dsSocket1->write((fingerQuery_ + QStringLiteral("\r\n")).toUtf8());
}

void frmFinger::dsSocket1_DataArrival()
{
    const qsizetype room = FingerAnswerLimit - fingerReply_.size();
    fingerReply_ += dsSocket1->read(room);
    if (dsSocket1->bytesAvailable() > 0) {
        // A server that never stops would fill the memory: keep what came,
        // say it was cut.
        dsSocket1->abort();
        finish(cutNotice());
        return;
    }
    setStatus(QStringLiteral("Receiving data..."));
}

void frmFinger::dsSocket1_Error()
{
    if (dsSocket1->error() == QAbstractSocket::RemoteHostClosedError) {
        // The server's close is the normal end of an answer.
        fingerReply_ += dsSocket1->read(FingerAnswerLimit - fingerReply_.size());
        finish(dsSocket1->errorString());
        return;
    }
    setStatus(dsSocket1->errorString());
    unsetCursor();
}

void frmFinger::finish(const QString &status)
{
    unsetCursor();
    const quint64 query = generation_;
    const QByteArray bytes = std::exchange(fingerReply_, QByteArray());
    const QPointer<frmFinger> alive(this);
    const QString answer = set_lf_to_crlf(decodeFingerAnswer(bytes));
    if (!alive || generation_ != query)
        return;
    answer_ = answer;
    Text2->setPlainText(showableFingerAnswer(crlfToLf(answer)));
    setStatus(status);
}

QString frmFinger::set_lf_to_crlf(const QString &text)
{
    QElapsedTimer since;
    since.start();
    return oskelo::set_lf_to_crlf(
        text,
        [&since] {
            if (since.elapsed() >= YieldMilliseconds) {
                letEventsRun();
                since.restart();
            }
        },
        16 * 1024);
}

void frmFinger::closeEvent(QCloseEvent *event)
{
    ++generation_;
    if (lookupId_ >= 0) {
        QHostInfo::abortHostLookup(lookupId_);
        lookupId_ = -1;
    }
    dsSocket1->disconnect(this);
    dsSocket1->abort();
    event->accept();
}

bool frmFinger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tFinger) {
        if (event->type() == QEvent::FocusIn) {
            // After the press that gave the focus, which would place the
            // cursor and undo the selection.
            QTimer::singleShot(0, tFinger, [box = tFinger] { box->selectAll(); });
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Command1_Click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmFinger::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmFinger::Form_Resize()
{
    const int barHeight = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - barHeight, width(), barHeight);
    if (isMinimized())
        return;
    const QRect frame = frameGeometry();
    const int W = int(pixelsToTwips(frame.width()));
    const int H = int(pixelsToTwips(frame.height()));
    if (W - 100 >= 0)
        Text2->resize(twipsToPixels(W - 100), Text2->height());
    if (H - 1290 >= 0)
        Text2->resize(Text2->width(), twipsToPixels(H - 1290));
}

} // namespace oskelo
