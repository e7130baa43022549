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

    QTabWidget *SSTab1;
    QLineEdit *Text1, *Text2, *Text3, *Text4;
    QPushButton *Command2;
    QCheckBox *Check1, *Check2;
    QLineEdit *Text5, *Text6, *Text7;
    QComboBox *Combo1;
    QPushButton *Command3;
    QComboBox *Combo2;
    QLineEdit *text8, *Text9, *Text10;
    QPushButton *Command4;
    QPushButton *Command5, *Command1;
};

} // namespace oskelo
