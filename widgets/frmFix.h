#pragma once
// The recovery window, "Information Retrieval Service": turns the address
// file at CurrentFilePath into readable text, one field per line, which the
// user may copy, edit or print. Modeless; it changes nothing in the program
// state and writes no file (but creates a missing file empty, as the scan's
// open does). Delete it on close (Qt::WA_DeleteOnClose is set).

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace oskelo {

class frmFix final : public QWidget
{
    Q_OBJECT
public:
    explicit frmFix(QWidget *parent = nullptr);

    // "Recover Information": the scan of CurrentFilePath into Text1. A scan
    // that stopped early (a file that cannot be opened or read to its end)
    // says where and why in a message box; Text1 holds only the text read. A
    // press while a scan runs is ignored.
    void Command3_Click();
    // "Print": Text1's text and a line end on the default printer; a message
    // box says whether the job was handed over.
    void Command1_Click();
    // "Close".
    void Command2_Click();

    bool isScanning() const { return scanning_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *Label1 = nullptr;        // option 1: save the book as it loaded
    QLabel *Label2 = nullptr;        // "Option 1:"
    QLabel *Label3 = nullptr;        // "Option 2:"
    QLabel *Label4 = nullptr;        // option 2: recover the text
    QPlainTextEdit *Text1 = nullptr; // the recovered text, one field a line
    QPushButton *Command1 = nullptr; // "Print"
    QPushButton *Command2 = nullptr; // "Close"
    QPushButton *Command3 = nullptr; // "Recover Information"
    bool scanning_ = false;
    bool closeAfterScan_ = false;
};

// The text of the scan's waiting state, as the box shows it (LF breaks).
QString recoveryWaitingText();

} // namespace oskelo
