#pragma once
// The password prompt shown at start when the address book has a password.
// One attempt: Enter checks the typed text; a wrong one shows the denial in
// the clear and the program ends.

#include "Startup.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace oskelo {

class frmPassword final : public QDialog
{
    Q_OBJECT
public:
    explicit frmPassword(QString stored, QWidget *parent = nullptr);

    PasswordPromptPort::Outcome outcome() const { return outcome_; }
    QString typed() const { return typed_; }

    // "                 A C C E S S     D E N I E D !"
    static QString denialText();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    void submit();

    QString stored_;
    QString typed_;
    PasswordPromptPort::Outcome outcome_ = PasswordPromptPort::Outcome::Closed;
    QLabel *Label1;
    QLineEdit *Text1;
};

// Shows frmPassword modal.
class PasswordPrompt final : public PasswordPromptPort
{
public:
    Outcome ask(const QString &stored, QString &typed) override;
};

} // namespace oskelo
