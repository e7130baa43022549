#pragma once
// The setup dialog: the user's own data and settings on three tabs. Modeless,
// created afresh from Settings at each opening and deleted when it closes;
// "Done" copies the boxes into Settings and writes section "User" of the
// settings file, "Cancel" (or the close box, or Esc) closes it unsaved.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace oskelo {

class frmSetup final : public QDialog
{
    Q_OBJECT
public:
    explicit frmSetup(QWidget *parent = nullptr);

    // Creation steps 3 to 10: the boxes from Settings, show with the focus in
    // the name box, then the country list. Lets events run.
    void load();

    bool isClosing() const { return closing_; }

    // The buttons' actions.
    void Command2_Click(); // "browse"
    void Command1_Click(); // "Done"

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    // A guarded box; typing stops at `typedLimit` characters (-1: none).
    QLineEdit *makeBox(QWidget *page, const char *name, int typedLimit);
    void limitTyping(QLineEdit *box, int typedLimit);
    static void setLoadedText(QLineEdit *box, const QString &text);
    QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption);
    void buildStartupTab(QWidget *page);
    void buildPhoneTab(QWidget *page);
    void buildNetworkTab(QWidget *page);
    void LoadCountryList();

    bool closing_ = false;

    QTabWidget *SSTab1; // the tabs "Startup Options", "Phone" and "Network"
    // Each box shows and fills one field of Settings.
    QLineEdit *Text1;      // Name
    QLineEdit *Text2;      // EmailAddress
    QLineEdit *Text3;      // Password, masked
    QLineEdit *Text4;      // StartupFile
    QPushButton *Command2; // "browse": chooses the startup file
    QCheckBox *Check1;     // LoadFile
    QCheckBox *Check2;     // Sound
    QLineEdit *Text5;      // AreaCode, 3 characters at most
    QLineEdit *Text6;      // Phone
    QLineEdit *Text7;      // PhonePrefix, 1 character at most
    QComboBox *Combo1;     // ComPort: "COM 1" to "COM 4"
    QPushButton *Command3; // "Detect", always disabled
    QComboBox *Combo2;     // Country, editable, listing codes.txt's names
    QLineEdit *text8;      // SmtpServer
    QLineEdit *Text9;      // AlternateServer
    QLineEdit *Text10;     // ReturnAddress
    QPushButton *Command4; // "Check server and send test message", always disabled
    QPushButton *Command5; // "Cancel"
    QPushButton *Command1; // "Done": stores the boxes and writes section "User"
};

} // namespace oskelo
