/*
 * Lets the person edit the stored mail account in a modal form. The constructor fills the boxes
 * from readMailAccount, or from a default account when none is stored; OK gathers them through
 * account() and hands the result to writeMailAccount, while Cancel writes nothing. A file-wide
 * guarded pointer lets ShowMailAccountDialog bring an open dialog forward instead of making a
 * second.
 */
#include "comms/frmMailAccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace oskelo {
namespace {

QPointer<frmMailAccount> &theDialog()
{
    // A QPointer turns null by itself when the dialog is deleted, so closing needs no code to
    // reset it.
    static QPointer<frmMailAccount> dialog;
    return dialog;
}

// Must stay in the order of the entries added to cboSecurity: the box's index is used directly as
// an index here, so 1 is STARTTLS in both.
const SmtpSecurity SecurityOrder[] = {SmtpSecurity::None, SmtpSecurity::StartTls, SmtpSecurity::Tls};

} // namespace

frmMailAccount::frmMailAccount(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmMailAccount"));
    setWindowTitle(QStringLiteral("Mail account"));
    setAttribute(Qt::WA_DeleteOnClose);

    txtServer = new QLineEdit(this);
    txtServer->setObjectName(QStringLiteral("txtServer"));
    txtServer->setPlaceholderText(QStringLiteral("smtp.example.org"));
    txtServer->setMinimumWidth(260);
    txtPort = new QSpinBox(this);
    txtPort->setObjectName(QStringLiteral("txtPort"));
    // Set before any value goes in: a spin box starts with the range 0 to 99 and would cut a port
    // such as 587 down to 99.
    txtPort->setRange(1, 65535);
    cboSecurity = new QComboBox(this);
    cboSecurity->setObjectName(QStringLiteral("cboSecurity"));
    cboSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    chkSignIn = new QCheckBox(QStringLiteral("Sign in"), this);
    chkSignIn->setObjectName(QStringLiteral("chkSignIn"));
    txtUser = new QLineEdit(this);
    txtUser->setObjectName(QStringLiteral("txtUser"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Server name:"), txtServer);
    form->addRow(QStringLiteral("Port:"), txtPort);
    form->addRow(QStringLiteral("Security:"), cboSecurity);
    form->addRow(QString(), chkSignIn);
    form->addRow(QStringLiteral("User name:"), txtUser);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmMailAccount::cmdOK_Click);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    const MailAccount shown = readMailAccount().value_or(MailAccount{});
    txtServer->setText(shown.server);
    txtPort->setValue(shown.port);
    shownSecurity_ = shown.security;
    cboSecurity->setCurrentIndex(int(std::find(std::begin(SecurityOrder), std::end(SecurityOrder), shown.security)
                                     - std::begin(SecurityOrder)));
    chkSignIn->setChecked(shown.signIn);
    txtUser->setText(shown.user);
    // Set by hand because the toggled signal is connected only below, after the box has been
    // filled.
    txtUser->setEnabled(shown.signIn);
    connect(cboSecurity, &QComboBox::currentIndexChanged, this, &frmMailAccount::securityChanged);
    connect(chkSignIn, &QCheckBox::toggled, txtUser, &QWidget::setEnabled);
    if (!theDialog())
        theDialog() = this;
}

frmMailAccount *frmMailAccount::openDialog() { return theDialog(); }

MailAccount frmMailAccount::account() const
{
    MailAccount a;
    a.server = txtServer->text().trimmed();
    a.port = txtPort->value();
    // An index of -1, a box with nothing selected, becomes 0 and so reads as None.
    a.security = SecurityOrder[std::clamp(cboSecurity->currentIndex(), 0, 2)];
    a.signIn = chkSignIn->isChecked();
    a.user = txtUser->text();
    return a;
}

void frmMailAccount::securityChanged(int index)
{
    const SmtpSecurity security = SecurityOrder[std::clamp(index, 0, 2)];
    // A port the person set by hand stays; the usual one follows the
    // security.
    if (txtPort->value() == defaultMailPort(shownSecurity_))
        txtPort->setValue(defaultMailPort(security));
    // Updated even when the port was kept, so the next change compares against the security being
    // left.
    shownSecurity_ = security;
}

void frmMailAccount::cmdOK_Click()
{
    writeMailAccount(account());
    accept();
}

void ShowMailAccountDialog(QWidget *parent)
{
    if (frmMailAccount *open = frmMailAccount::openDialog()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto *dialog = new frmMailAccount(parent);
    // Must come before show(), as modality does not change on a visible window. show() returns at
    // once, before the person has answered.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

} // namespace oskelo
