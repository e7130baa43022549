#pragma once
// The main window: menus, toolbar, the three tab pages (contacts, notes,
// information topics) and the status bar. It is the start-up's and the
// shut-down's view of the window (MainWindowPort), the status bar that
// ShowStatusMessage writes (StatusPanels) and the list that
// RefreshContactList rebuilds (ContactListView); it installs itself as the
// last two while it exists.
//
// Every control and menu item carries its name as its objectName (ListView1,
// SSTab1, mnuSortByName ...). The toolbar's buttons are actions of Toolbar1
// named by their key ("New", "Open", ...), each with the properties "key"
// and "position" (1 to 15, separators included).
//
// Sizes and positions that the window computes with are in twips, 15 to the
// pixel.

#include "core/Platform.h"
#include "core/Startup.h"

#include <QIcon>
#include <QMainWindow>

#include <array>
#include <cstdint>
#include <optional>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;

namespace oskelo {

class ContactListModel;
class ContactTableView;
class GuardedPlainTextEdit;

class frmMain final : public QMainWindow, public MainWindowPort, public StatusPanels, public ContactListView
{
    Q_OBJECT
public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Sorts Records by key Index (1 Name, 2 Phone, 3 Email, 4 LastModified;
    // any other Index reorders nothing) and rebuilds the list. The address
    // file is not written.
    void sort_list(std::int16_t Index);

    // Closes the window, which runs the shut-down once, then asks for the end
    // of the program through programEndRequested.
    void leaveProgram();

    // True once the shut-down has let the window go.
    bool isReleased() const { return released_; }

    // The window's background, teal until the colour command changes it.
    QColor backColor() const;
    void setBackColor(const QColor &colour);
    // The tab pages' background once the colour command set it; invalid
    // while they show the style's own.
    QColor pagesColor() const;

    // The design client area, in twips: the window below its menu bar.
    static constexpr int DesignClientWidth = 6960;
    static constexpr int DesignClientHeight = 4335;

    // MainWindowPort
    void prepareList() override;
    void setNotesText(const QString &text) override;
    QString notesText() const override;
    void setNotesReadOnly(bool readOnly) override;
    void setTopicFolder(const QString &folder) override;
    QString currentTopic() const override { return CurrentTopic; }
    bool topicChanged() const override { return TopicChanged; }
    QString topicText() const override;
    Geometry geometryTwips() const override;
    void setTopTwips(double twips) override;
    void setLeftTwips(double twips) override;
    void setWidthTwips(double twips) override;
    void setHeightTwips(double twips) override;
    void show() override;
    void setPagesFont(const QString &face, int points) override;
    void setListFont(const QString &face, int points) override;
    void setListBold(bool bold) override;
    void setListItalic(bool italic) override;
    double columnWidthTwips(int column) const override;
    void setColumnWidthTwips(int column, double twips) override;
    void refreshContactList() override { refresh(); }
    bool saveTableAs() override;
    void release() override;

    // StatusPanels
    void setPanelText(int panel, const QString &text) override;
    QString panelText(int panel) const override;

    // ContactListView: RefreshContactList and scrolling a row into view.
    void refresh() override;
    void scrollToRow(int row) override;
    void selectRow(int row) override;

    // Puts today's date into panel 3; a timer keeps it current.
    void updateDatePanel();

Q_SIGNALS:
    // Exit, the toolbar's Exit or Esc: the window has closed (its shut-down
    // has run) and the program should end now, other windows or not.
    void programEndRequested();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void createToolbar();
    void createStatusBar();
    QAction *menuItem(QMenu *menu, const char *name, const QString &caption);
    void placeOnPage(QWidget *control, int leftTwips, int topTwips, int widthTwips, int heightTwips);
    void applyPendingOuterSize();

    // Window events.
    void Toolbar1_ButtonClick(const QString &key);
    void SSTab1_Click(int index);
    void Form_Resize();
    void Help();

    // File commands.
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuSaveAs_Click();
    void mnuImport_Click();

    // Contact list.
    void ListView1_MouseDown(int row, Qt::MouseButton button, const QPoint &globalPos);
    void ListView1_EmptySpace();
    void ListView1_DblClick();
    void ListView1_ColumnClick(int logicalIndex);
    // Enter (open the editor) or Del (delete) on the list's highlighted
    // row, 0 when it has none.
    void ListView1_KeyCommand(int row, bool remove);
    // Edit > "Undo" follows the undo steps: their caption, enabled while there is one.
    void updateUndoItem();
    enum class CopyWhat { Name, Phone, Email, Address };
    void copyToClipboard(CopyWhat what);

    // Printing, export, font and colour, the recovery window.
    void mnuPrint_Click();
    void mnuExport_Click();
    void mnuFont_Click();
    void mnuColor_Click();
    void mnuFixFile_Click();

    // Search and delete.
    void mnuSearch_Click();
    void mnuDelete_Click();

    // Topics and notes.
    void File1_Click(const QString &name);
    void Command1_Click();
    void Command2_Click();
    void refreshTopicList();
    QString topicPath(const QString &name) const;

    bool released_ = false;
    bool TopicChanged = false; // Text1 was typed in since its topic was shown
    QString CurrentTopic;      // the name of the topic Text1 shows, or empty
    QString topicFolder_;
    QSize pendingOuterSize_; // twips-set outer size, applied once the frame is known

    // The shared file dialog of New, Open and Save as, as its settings stand.
    Dialogs::FileRequest CommonDialog1;
    // Shows the shared file dialog in its open or save form; the chosen
    // path, which the dialog then holds as its file name, or nothing on Cancel.
    std::optional<QString> showCommonDialog(Dialogs::FileRequest::Mode mode);
    // The fourteen pictures of the toolbar's image list, each made when it
    // is first wanted: three of them no button shows, and a drawn one costs
    // a font and five rasterised sizes.
    QIcon imageListPicture(int number);
    std::array<std::optional<QIcon>, 14> ImageList1;

    QWidget *central_ = nullptr;
    QToolBar *Toolbar1 = nullptr;          // the toolbar; its buttons are told apart by their keys
    QTabWidget *SSTab1 = nullptr;          // the pages "Addresses", "Notes" and "Miscellaneous"
    ContactTableView *ListView1 = nullptr; // the contact list, row n showing Records(n)
    ContactListModel *model_ = nullptr;
    QLabel *Label1 = nullptr;                 // the notes page's caption
    QLabel *Image1 = nullptr;                 // the notes page's picture
    GuardedPlainTextEdit *txtNotes = nullptr; // the notes, kept in notes.txt
    QListWidget *File1 = nullptr;             // the topics: the files of the Information folder
    GuardedPlainTextEdit *Text1 = nullptr;    // the text of the topic chosen in File1
    QPushButton *Command1 = nullptr;          // adds a topic
    QPushButton *Command2 = nullptr;          // removes the topic chosen in File1
    QLabel *Image3 = nullptr;                 // the topics page's picture
    QStatusBar *StatusBar1 = nullptr;         // panels: the file or a message, the count, the date
    QLabel *panels_[3] = {};
    QTimer *dateTimer_ = nullptr;

    QMenu *mnuPopup = nullptr; // the contact list's pop-up, never in the menu bar
    QAction *mnuUndo = nullptr; // Edit > "Undo", its caption naming the last step
    QAction *toolbarAdd_ = nullptr;
    QAction *toolbarDelete_ = nullptr;
    QAction *toolbarSearch_ = nullptr;
};

} // namespace oskelo
