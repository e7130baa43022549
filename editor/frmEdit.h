#pragma once
// The record editor window, "Record": three tabs of boxes that are copied
// into a contact when the user confirms. In add mode the confirm appends a
// new contact ("Add", and "Add another" to go on with the next); in change
// mode ("Change") it overwrites the contact the window was opened for.
//
// The window is modeless and owns nothing but its controls; it is created
// by OpenEditorForAdd/OpenEditorForChange (RecordEditor.h) and deletes
// itself once closed. Every failure ends in a message box through dialogs()
// and leaves the window open and usable with what was typed.

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace oskelo {

class ContactRecord;
class GuardedPlainTextEdit;

// The loudspeaker picture: looks pressed (shifted 30 twips right and down)
// while a mouse button is held on it, and reports a click when the left
// button is released over it.
class SpeakerPicture : public QLabel
{
    Q_OBJECT
public:
    // `restingPlace` is its top-left corner on its parent, in pixels.
    SpeakerPicture(QPoint restingPlace, QWidget *parent);
    QPoint restingPlace() const { return resting_; }

Q_SIGNALS:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override; // Space and Enter: a click
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint resting_;
};

class frmEdit : public QWidget
{
    Q_OBJECT
public:
    explicit frmEdit(QWidget *parent = nullptr);

    // The load steps: centre on the screen, let pending events run, fill
    // the country list (its text stays "United States").
    void load();
    // OpenEditorForChange's steps after loading: change mode on
    // Records(CurrentRecord), shown, filled, focus in Name.
    void enterChangeMode();
    // Brings the window forward with the focus in Name, on the first tab.
    void showWithFocusInName();

    // True once the window has been closed (it is then about to be deleted).
    bool isClosing() const { return closing_; }

public Q_SLOTS:
    // Adds the names of codes.txt to the country list; a failure is shown
    // and the names read before it stay.
    void LoadCountryList();
    // Fills City and St from zipcodes.txt for the typed Zip.
    void VerifyZip();
    // Shows the prefix and suffix of the country in the country box.
    void ShowCountryInfo();
    // The "Picture" and "Sound" file dialogs.
    void ChoosePicture();
    void ChooseSound();
    // Plays the sound box's path, whatever the sound setting.
    void PlayAttachedSound();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A one-line entry box of the window: guarded, unlimited, watched for Enter and focus.
    QLineEdit *makeLineBox(QWidget *page, const char *name);
    void buildBasicInfoTab(QWidget *page);
    void buildHistoryTab(QWidget *page);
    void buildMiscellaneousTab(QWidget *page);
    void fixSize();

    void confirm();
    void addAnother();
    // Appends the boxes as a new contact, stamped; false (with a message)
    // when the table is full or a box holds what the file cannot carry.
    bool appendEntry();
    bool boxesCanBeStored();
    void copyBoxesInto(ContactRecord &record) const;
    void clearBoxes();
    void finishConfirm(int changedRow);

    void setRemarks(const QString &stored);
    QString remarksForRecord() const;

    // Loads a picture into the preview; on failure leaves it as it was and
    // gives the reason.
    bool loadPreview(const QString &path, QString *error);

    QTabWidget *SSTab1 = nullptr; // the tabs "Basic info", "History" and "Miscellaneous"
    // The boxes, each holding one field of the contact.
    QLineEdit *Text1 = nullptr;            // Name
    QLineEdit *Text2 = nullptr;            // Phone
    QLineEdit *Text3 = nullptr;            // Email
    QLineEdit *Text4 = nullptr;            // Address
    QLineEdit *Text11 = nullptr;           // City
    QLineEdit *Text12 = nullptr;           // State ("St")
    QLineEdit *Text13 = nullptr;           // Zip
    QComboBox *Combo1 = nullptr;           // Country, editable, listing codes.txt's names
    QLineEdit *Text5 = nullptr;            // BirthPlace
    QLineEdit *Text6 = nullptr;            // BirthDate
    QLineEdit *Text7 = nullptr;            // Occupation
    GuardedPlainTextEdit *Text9 = nullptr; // Remarks, several lines
    QLineEdit *Text8 = nullptr;            // PicturePath
    QLineEdit *Text10 = nullptr;           // SoundPath
    QPushButton *Command1 = nullptr; // confirms: "Add" in add mode, "Change" in change mode
    QPushButton *Command2 = nullptr; // "Cancel"
    QPushButton *Command3 = nullptr; // "Sound": chooses the sound file
    QPushButton *Command4 = nullptr; // "Picture": chooses the picture file
    QPushButton *Command5 = nullptr; // "Add another", add mode only
    QPushButton *Command6 = nullptr; // "Verify": City and St from the Zip
    QPushButton *Command7 = nullptr; // "Info": the country's phone prefix and Internet suffix
    QLabel *Image1 = nullptr;         // the picture preview
    SpeakerPicture *Image2 = nullptr; // plays the sound box's file
    QLabel *Label8 = nullptr;         // in change mode, the contact's last change

    // Change mode: the entry the window was opened for, found again by its
    // identity when the user confirms, wherever sorting or deleting has
    // moved it meanwhile. Nothing when no contact was current.
    std::optional<std::uint64_t> boundEntry_;
    // The Remarks text as stored and as the box showed it when it was
    // filled, so that a Remarks left alone is kept byte for byte (a lone CR
    // or LF, or a no-break space, survives even though the box shows them
    // differently).
    QString remarksStored_;
    QString remarksShown_;
    bool closing_ = false;
    bool shownOnce_ = false;
};

} // namespace oskelo
