#pragma once
// The password prompt shown at start when the address book has a password.
// One attempt: Enter checks the typed text; a wrong one shows the denial in
// the clear and the program ends. Every other key edits the text, Esc
// included (it does nothing); the close box is no entry.

#include "core/Startup.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;

namespace oskelo {

class frmPassword final : public QDialog
{
    Q_OBJECT
public:
    explicit frmPassword(QString stored, QWidget *parent = nullptr);

    // Shows the prompt modal and waits for the answer. The prompt hides again
    // unless the entry was wrong: the denial then stays on screen, so that it
    // can be read while the program shuts down, until the prompt is hidden
    // or deleted.
    PasswordPromptPort::Outcome run();

    PasswordPromptPort::Outcome outcome() const { return outcome_; }
    // The accepted password; empty unless the outcome is Accepted.
    QString typed() const { return typed_; }

    // "                 A C C E S S     D E N I E D !"
    static QString denialText();

Q_SIGNALS:
    // The prompt has its outcome: Enter was pressed or it was closed.
    void answered();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void submit();

    QString stored_;
    QString typed_;
    bool answered_ = false;
    PasswordPromptPort::Outcome outcome_ = PasswordPromptPort::Outcome::Closed;
    QLabel *Label1;   // "Please enter password:"
    QLineEdit *Text1; // the password, each character shown as an X; then the denial
};

// Shows frmPassword modal. After a denial the prompt stays on screen until
// this object goes.
class PasswordPrompt final : public PasswordPromptPort
{
public:
    PasswordPrompt();
    ~PasswordPrompt() override;
    Outcome ask(const QString &stored, QString &typed) override;

private:
    std::unique_ptr<frmPassword> shown_;
};

} // namespace oskelo
