#pragma once
// "Mail account": the small dialog, opened from the composer's Options menu,
// where the person sets the submission server a mail provider gives: its
// name and port, the security (none, STARTTLS, TLS), whether to sign in,
// and the user name. OK writes the settings file's section "Mail account";
// an empty server name means no account, and the composer then sends as it
// always has. The password is not asked here: the composer asks for it at
// the first send and keeps it in the keyring.
//
// Window modal over the composer, deleted once closed; every control
// carries its name as its objectName.

#include "comms/MailAccount.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace oskelo {

class frmMailAccount final : public QDialog
{
    Q_OBJECT
public:
    explicit frmMailAccount(QWidget *parent = nullptr);

    // The open dialog, or nullptr.
    static frmMailAccount *openDialog();

    // What the boxes hold now.
    MailAccount account() const;

    void cmdOK_Click();

private:
    void securityChanged(int index);

    QLineEdit *txtServer = nullptr;
    QSpinBox *txtPort = nullptr;
    QComboBox *cboSecurity = nullptr;
    QCheckBox *chkSignIn = nullptr;
    QLineEdit *txtUser = nullptr;
    SmtpSecurity shownSecurity_ = SmtpSecurity::StartTls;
};

// Opens the dialog over `parent`, filled from the settings file.
void ShowMailAccountDialog(QWidget *parent);

} // namespace oskelo
