#pragma once
// The finger window, "Finger": asks a finger server (RFC 1288, port 79)
// about the user of a query "user@host" and shows the answer as plain text.
//
// Modeless, at most one, created by ShowFingerWindow (CommsCommands.h) on
// first use and deleted once closed. One connection at a time; the answer
// shown stays until the next one is complete. Every control carries its name
// as its objectName. Sizes the window computes with are in twips.

#include <QByteArray>
#include <QString>
#include <QWidget>

class QHostInfo;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTcpSocket;

namespace oskelo {

class frmFinger final : public QWidget
{
    Q_OBJECT
public:
    explicit frmFinger(QWidget *parent = nullptr);
    ~frmFinger() override;

    // The open finger window, or nullptr. Qt owns it.
    static frmFinger *openWindow();

    // The query: "Finger" and Enter in tFinger run it.
    void Command1_Click();

    // `text` with CR put before every LF that has none; lets window events
    // run every few milliseconds of a long conversion.
    QString set_lf_to_crlf(const QString &text);

    QString statusText() const;
    QTcpSocket *socket() const { return dsSocket1; }
    const QString &FingerQuery() const { return fingerQuery_; }
    // The last complete answer, line ends converted (CR LF); Text2 shows it
    // with LF, as Qt's boxes hold text, and with its bidirectional controls
    // shown as boxes (showableFingerAnswer).
    const QString &FingerReply() const { return answer_; }

    static constexpr int DesignClientWidth = 7590;
    static constexpr int DesignClientHeight = 4290;

    // Status when an answer was cut at FingerAnswerLimit.
    static QString cutNotice();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fail(const QString &description);
    void lookedUp(const QHostInfo &info);
    void dsSocket1_Connect();
    void dsSocket1_DataArrival();
    void dsSocket1_Error();
    void finish(const QString &status);
    void setStatus(const QString &text);
    void Form_Resize();

    QString fingerQuery_;
    QByteArray fingerReply_; // the answer's bytes, decoded once when complete
    QString answer_;
    int lookupId_ = -1;
    // Counts the queries, so that a query started while an answer is being
    // converted does not get the old answer.
    quint64 generation_ = 0;

    QLineEdit *tFinger = nullptr;     // the query, "user@host"
    QPushButton *Command1 = nullptr;  // "Finger": runs the query
    QPlainTextEdit *Text2 = nullptr;  // the answer, read-only plain text
    QStatusBar *StatusBar1 = nullptr; // where the query has got to
    QLabel *panel1_ = nullptr;
    QTcpSocket *dsSocket1 = nullptr;  // the connection to the finger server
};

} // namespace oskelo
