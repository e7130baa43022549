// The main window's frame: its controls, menus, toolbar and status bar, the
// toolbar dispatch, the page switch, the resize arithmetic, leaving the
// program, and what the start-up and the shut-down ask of the window.

#include "mainwindow/frmMain.h"

#include "comms/CommsCommands.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/TableChanges.h"
#include "core/TextLines.h"
#include "core/Undo.h"
#include "core/UndoSteps.h"
#include "dialogs/DialogCommands.h"
#include "editor/RecordEditor.h"
#include "finder/FinderCommands.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ContactTableView.h"
#include "mainwindow/MenuBarKeys.h"
#include "mainwindow/Pictures.h"
#include "profile/ProfileCommands.h"
#include "syncwindow/SyncCommands.h"
#include "widgets/TextGuard.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cmath>
#include <exception>

namespace oskelo {
namespace {

// The tab strip's pages hold their controls at the places the window was
// designed with, which count from the top of the strip: the designed tab row
// was this high.
constexpr int DesignTabRowTwips = 300;
// The toolbar as designed; the tab strip sits 600 twips below the top of the
// client area, that is this much below the toolbar.
constexpr int DesignToolbarTwips = 420;
constexpr int TabStripLeftTwips = 255;
constexpr int TabStripTopTwips = 600;

// Design widths of the four list columns.
constexpr int DesignColumnTwips[4] = {1800, 1440, 1800, 1440};

// Sizes and positions read from the settings file are applied only within
// these bounds: anything else is not a window on any screen.
constexpr double LargestTwips = 1.0e6;

bool usableSize(double twips) { return std::isfinite(twips) && twips >= 0 && twips <= LargestTwips; }
bool usablePosition(double twips) { return std::isfinite(twips) && std::abs(twips) <= LargestTwips; }

// The window's own colour behind the tab strip. Painted rather than set in
// the palette, which every control on the window would inherit.
class FormBackground final : public QWidget
{
public:
    explicit FormBackground(QWidget *parent) : QWidget(parent) {}
    QColor colour{0, 128, 128};

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), colour);
    }
};

} // namespace

frmMain::frmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Oskelo ver 1.4"));
    // Only the contact list has a pop-up; the frame offers no toolbar menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    useIconThemeFallback();

    CommonDialog1.mode = Dialogs::FileRequest::Open;
    CommonDialog1.title = QStringLiteral("Open file");
    CommonDialog1.defaultExtension = QStringLiteral("adr");
    CommonDialog1.fileName = QStringLiteral("*.adr");
    CommonDialog1.filter = QStringLiteral("Duvarev Erad files (*.adr)");

    createMenus();
    createToolbar();
    createControls();
    createStatusBar();
    // Until the load step points it there, and also when that step fails
    // before it does: the topic commands work in this folder.
    setTopicFolder(programFile(QStringLiteral("Information")));

    resize(twipsToPixels(DesignClientWidth), menuBar()->sizeHint().height() + twipsToPixels(DesignClientHeight));
    centreOnScreen(this);

    installStatusPanels(this);
    installContactListView(this);
}

frmMain::~frmMain()
{
    setUndoStepsChanged(nullptr);
    if (&statusPanels() == static_cast<StatusPanels *>(this))
        installStatusPanels(nullptr);
    if (&contactListView() == static_cast<ContactListView *>(this))
        installContactListView(nullptr);
}

void frmMain::updateUndoItem()
{
    mnuUndo->setText(undoCaption());
    mnuUndo->setEnabled(canUndo());
}

QAction *frmMain::menuItem(QMenu *menu, const char *name, const QString &caption)
{
    auto *action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
}

void frmMain::createMenus()
{
    const auto on = [this](QAction *action, auto handler) { connect(action, &QAction::triggered, this, handler); };
    const auto menu = [this](QWidget *parent, const char *name, const QString &title) {
        auto *m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    QMenu *mnuFile = menu(menuBar(), "mnuFile", QStringLiteral("File"));
    // The shortcuts stand beside the captions, which stay as they are: an
    // access key would put an ampersand into the text that assistive tools
    // read.
    QAction *mnuNew = menuItem(mnuFile, "mnuNew", QStringLiteral("New"));
    mnuNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    on(mnuNew, [this] { mnuNew_Click(); });
    QAction *mnuOpen = menuItem(mnuFile, "mnuOpen", QStringLiteral("Open..."));
    mnuOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    on(mnuOpen, [this] { mnuOpen_Click(); });
    QAction *mnuSaveAs = menuItem(mnuFile, "mnuSaveAs", QStringLiteral("Save as..."));
    mnuSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    on(mnuSaveAs, [this] { mnuSaveAs_Click(); });
    mnuFile->addSeparator();
    on(menuItem(mnuFile, "mnuImport", QStringLiteral("Import file...")), [this] { mnuImport_Click(); });
    on(menuItem(mnuFile, "mnuExport", QStringLiteral("Export file...")), [this] { mnuExport_Click(); });
    mnuFile->addSeparator();
    QAction *mnuPrint = menuItem(mnuFile, "mnuPrint", QStringLiteral("Print"));
    mnuPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    on(mnuPrint, [this] { mnuPrint_Click(); });
    mnuFile->addSeparator();
    on(menuItem(mnuFile, "mnuExit2", QStringLiteral("Exit")), [this] { leaveProgram(); });
    menuBar()->addMenu(mnuFile);

    QMenu *mnuEdit = menu(menuBar(), "mnuEdit", QStringLiteral("Edit"));
    on(menuItem(mnuEdit, "mnuChange", QStringLiteral("Edit...")), [] { OpenEditorForChange(); });
    on(menuItem(mnuEdit, "mnuAdd", QStringLiteral("Add...")), [] { OpenEditorForAdd(); });
    on(menuItem(mnuEdit, "mnuDelete", QStringLiteral("Delete")), [this] { mnuDelete_Click(); });
    mnuEdit->addSeparator();
    on(menuItem(mnuEdit, "mnuSetup", QStringLiteral("Setup...")), [] { ShowSetupDialog(); });
    mnuEdit->addSeparator();
    on(menuItem(mnuEdit, "mnuFont", QStringLiteral("Font...")), [this] { mnuFont_Click(); });
    on(menuItem(mnuEdit, "mnuColor", QStringLiteral("Color...")), [this] { mnuColor_Click(); });
    mnuEdit->addSeparator();
    // Names the step it takes back; the steps tell it when they change.
    mnuUndo = menuItem(mnuEdit, "mnuUndo", undoCaption());
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    on(mnuUndo, [] { undoLastStep(); });
    setUndoStepsChanged([this] { updateUndoItem(); });
    updateUndoItem();
    menuBar()->addMenu(mnuEdit);

    QMenu *mnuOptions = menu(menuBar(), "mnuOptions", QStringLiteral("Tools"));
    QMenu *mnuSort = menu(mnuOptions, "mnuSort", QStringLiteral("Sort"));
    on(menuItem(mnuSort, "mnuSortByName", QStringLiteral("By name")), [this] { sort_list(1); });
    on(menuItem(mnuSort, "mnuSortByPhone", QStringLiteral("By phone")), [this] { sort_list(2); });
    on(menuItem(mnuSort, "mnuSortByEmail", QStringLiteral("By email")), [this] { sort_list(3); });
    mnuOptions->addMenu(mnuSort);
    on(menuItem(mnuOptions, "mnuSearch", QStringLiteral("Search..")), [this] { mnuSearch_Click(); });
    on(menuItem(mnuOptions, "mnuFixFile", QStringLiteral("Fix file...")), [this] { mnuFixFile_Click(); });
    mnuOptions->addSeparator();
    on(menuItem(mnuOptions, "mnuDialer", QStringLiteral("Dialer")), [] { ShowDialer(); });
    on(menuItem(mnuOptions, "mnuEmailClient", QStringLiteral("Email")), [] { ShowMailComposer(); });
    on(menuItem(mnuOptions, "mnuFinger", QStringLiteral("Unix finger")), [] { ShowFingerWindow(); });
    on(menuItem(mnuOptions, "mnuSync", QStringLiteral("Sync...")), [] { ShowSyncWindow(); });
    mnuOptions->addSeparator();
    QAction *mnuFind = menuItem(mnuOptions, "mnuFind", QStringLiteral("Find..."));
    mnuFind->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    on(mnuFind, [] { ShowFindWindow(); });
    on(menuItem(mnuOptions, "mnuFindDuplicates", QStringLiteral("Find duplicates...")), [] { ShowDuplicatesWindow(); });
    menuBar()->addMenu(mnuOptions);

    // Never in the menu bar: the contact list shows it on a right press.
    mnuPopup = menu(this, "mnuPopup", QStringLiteral("Popup"));
    on(menuItem(mnuPopup, "mnuPhone", QStringLiteral("Call (phone)")), [] { CallCurrentContact(); });
    on(menuItem(mnuPopup, "mnuEmail", QStringLiteral("Send mail")), [] { ShowMailComposer(ComposerFocus::Subject); });
    on(menuItem(mnuPopup, "mnuUnixFinger", QStringLiteral("Finger")), [] { ShowFingerWindow(); });
    mnuPopup->addSeparator();
    QMenu *mnuCopy = menu(mnuPopup, "mnuCopy", QStringLiteral("&Copy"));
    on(menuItem(mnuCopy, "mnuCopyAddress", QStringLiteral("&Address")), [this] { copyToClipboard(CopyWhat::Address); });
    on(menuItem(mnuCopy, "mnuCopyEmail", QStringLiteral("&Email")), [this] { copyToClipboard(CopyWhat::Email); });
    on(menuItem(mnuCopy, "mnuCopyName", QStringLiteral("&Name")), [this] { copyToClipboard(CopyWhat::Name); });
    on(menuItem(mnuCopy, "mnuCopyPhone", QStringLiteral("&Phone")), [this] { copyToClipboard(CopyWhat::Phone); });
    mnuPopup->addMenu(mnuCopy);
    mnuPopup->addSeparator();
    on(menuItem(mnuPopup, "mnuEditRecord", QStringLiteral("Edit record...")), [] { OpenEditorForChange(); });
    on(menuItem(mnuPopup, "mnuRemove", QStringLiteral("Remove")), [this] { mnuDelete_Click(); });
    on(menuItem(mnuPopup, "mnuAdd2", QStringLiteral("Add new...")), [] { OpenEditorForAdd(); });
    mnuPopup->addSeparator();
    on(menuItem(mnuPopup, "mnuPrintRecord", QStringLiteral("Print record")), [this] { mnuPrint_Click(); });
    on(menuItem(mnuPopup, "mnuShortCut", QStringLiteral("Create shortcut")), [] { CreateProfileShortcut(); });
    mnuPopup->addSeparator();
    on(menuItem(mnuPopup, "mnuProfile", QStringLiteral("Show profile")), [] { ShowProfile(); });

    QMenu *mnuab = menu(menuBar(), "mnuab", QStringLiteral("About"));
    on(menuItem(mnuab, "mnuProgram", QStringLiteral("Program")), [this] { ShowAboutBox(this); });
    menuBar()->addMenu(mnuab);
    new MenuBarKeys(menuBar());
}

void frmMain::createToolbar()
{
    Toolbar1 = new QToolBar(QStringLiteral("Toolbar1"), this);
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->setFloatable(false);
    Toolbar1->setContextMenuPolicy(Qt::PreventContextMenu);
    Toolbar1->toggleViewAction()->setVisible(false);
    Toolbar1->setIconSize(QSize(20, 20));
    addToolBar(Qt::TopToolBarArea, Toolbar1);

    struct Button
    {
        const char *key; // nullptr: a separator
        const char *tooltip;
        int picture;
    };
    static constexpr Button buttons[15] = {
        {"New", "New", 1},       {"Open", "Open", 2},        {"Save", "Save as", 3},
        {"Print", "Print", 4},   {nullptr, nullptr, 0},      {"Add", "New address", 6},
        {"Delete", "Delete", 7}, {"Search", "Search", 8},    {nullptr, nullptr, 0},
        {"Email", "Send mail", 10}, {"Phone", "Phone", 11},  {nullptr, nullptr, 0},
        {"Help", "Help", 14},    {nullptr, nullptr, 0},      {"Exit", "Exit", 9},
    };
    for (int i = 0; i < 15; ++i) {
        const Button &b = buttons[i];
        QAction *action = nullptr;
        QString key;
        if (b.key) {
            key = QString::fromLatin1(b.key);
            const QString tip = QString::fromLatin1(b.tooltip);
            action = new QAction(imageListPicture(b.picture), tip, Toolbar1);
            action->setToolTip(tip);
            action->setObjectName(key);
            // There is no Help menu; the key reaches the button's command.
            if (key == u"Help")
                action->setShortcut(QKeySequence(Qt::Key_F1));
            Toolbar1->addAction(action);
        } else {
            action = Toolbar1->addSeparator();
        }
        action->setProperty("key", key);
        action->setProperty("position", i + 1);
        connect(action, &QAction::triggered, this, [this, key] { Toolbar1_ButtonClick(key); });
        if (key == u"Add")
            toolbarAdd_ = action;
        else if (key == u"Delete")
            toolbarDelete_ = action;
        else if (key == u"Search")
            toolbarSearch_ = action;
    }
}

QIcon frmMain::imageListPicture(int number)
{
    if (number < 1 || number > int(ImageList1.size()))
        return {};
    std::optional<QIcon> &picture = ImageList1[std::size_t(number - 1)];
    if (!picture)
        picture = toolbarPicture(number);
    return *picture;
}

void frmMain::placeOnPage(QWidget *control, int leftTwips, int topTwips, int widthTwips, int heightTwips)
{
    control->setGeometry(twipsToPixels(leftTwips), twipsToPixels(topTwips - DesignTabRowTwips),
                         twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

void frmMain::createControls()
{
    auto *background = new FormBackground(this);
    central_ = background;
    setCentralWidget(central_);

    SSTab1 = new QTabWidget(central_);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    SSTab1->move(twipsToPixels(TabStripLeftTwips), twipsToPixels(TabStripTopTwips - DesignToolbarTwips));
    SSTab1->resize(twipsToPixels(6555), twipsToPixels(3285));
    auto *page0 = new QWidget;
    auto *page1 = new QWidget;
    auto *page2 = new QWidget;
    SSTab1->addTab(page0, QStringLiteral("Addresses"));
    SSTab1->addTab(page1, QStringLiteral("Notes"));
    SSTab1->addTab(page2, QStringLiteral("Miscellaneous"));
    SSTab1->setCurrentIndex(0);
    SSTab1->installEventFilter(this);
    SSTab1->tabBar()->installEventFilter(this);
    connect(SSTab1, &QTabWidget::currentChanged, this, [this](int index) { SSTab1_Click(index); });

    ListView1 = new ContactTableView(page0);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    model_ = new ContactListModel(ListView1);
    ListView1->setModel(model_);
    for (int c = 0; c < 4; ++c)
        ListView1->horizontalHeader()->resizeSection(c, twipsToPixels(DesignColumnTwips[c]));
    placeOnPage(ListView1, 30, 330, 6480, 2910);
    connect(ListView1, &ContactTableView::rowPressed, this,
            [this](int row, Qt::MouseButton button, const QPoint &at) { ListView1_MouseDown(row, button, at); });
    connect(ListView1, &ContactTableView::emptySpacePressed, this, [this] { ListView1_EmptySpace(); });
    connect(ListView1, &ContactTableView::listDoubleClicked, this, [this] { ListView1_DblClick(); });
    connect(ListView1, &ContactTableView::escapePressed, this, [this] { leaveProgram(); });
    connect(ListView1, &ContactTableView::openPressed, this, [this](int row) { ListView1_KeyCommand(row, false); });
    connect(ListView1, &ContactTableView::deletePressed, this, [this](int row) { ListView1_KeyCommand(row, true); });
    connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ListView1_ColumnClick(logical); });
    // The window opens with the keys in the list, where its commands are.
    ListView1->setFocus(Qt::OtherFocusReason);

    Label1 = new QLabel(QStringLiteral("Notes entered below will be preserved..."), page1);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont(QStringLiteral("MS Sans Serif"));
    labelFont.setStyleHint(QFont::SansSerif);
    labelFont.setPointSizeF(9.75);
    Label1->setFont(labelFont);
    placeOnPage(Label1, 825, 600, 5055, 375);

    Image1 = new QLabel(page1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(pagePicture(PageDecoration::Notes).pixmap(twipsToPixels(480), twipsToPixels(480)));
    placeOnPage(Image1, 135, 450, 480, 480);

    txtNotes = new GuardedPlainTextEdit(GuardKind::FileText, page1);
    txtNotes->setObjectName(QStringLiteral("txtNotes"));
    txtNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab goes on to the next control, as it leaves every other box; without
    // a mouse a box that kept it could not be left.
    txtNotes->setTabChangesFocus(true);
    placeOnPage(txtNotes, 135, 1110, 6300, 2055);

    File1 = new QListWidget(page2);
    File1->setObjectName(QStringLiteral("File1"));
    File1->setSelectionMode(QAbstractItemView::SingleSelection);
    File1->installEventFilter(this);
    placeOnPage(File1, 1440, 600, 1875, 2205);
    connect(File1, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { File1_Click(item->text()); });

    Text1 = new GuardedPlainTextEdit(GuardKind::FileText, page2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text1->setTabChangesFocus(true);
    Text1->setPlainText(crlfToLf(QStringLiteral("Click on a topic to view it...\r\n")));
    Text1->installEventFilter(this);
    placeOnPage(Text1, 3360, 600, 2985, 2220);

    Command1 = new QPushButton(QStringLiteral("Add"), page2);
    Command1->setObjectName(QStringLiteral("Command1"));
    placeOnPage(Command1, 210, 1725, 1035, 360);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    Command2 = new QPushButton(QStringLiteral("Remove"), page2);
    Command2->setObjectName(QStringLiteral("Command2"));
    placeOnPage(Command2, 210, 2280, 1035, 360);
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Image3 = new QLabel(page2);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setPixmap(pagePicture(PageDecoration::Topics).pixmap(twipsToPixels(480), twipsToPixels(480)));
    placeOnPage(Image3, 495, 810, 480, 480);
}

void frmMain::createStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The panels keep their widths even when the window is narrower than
    // they are; the window itself gets no minimum width from them.
    StatusBar1->setMinimumWidth(1);
    StatusBar1->setFixedHeight(std::max(twipsToPixels(270), StatusBar1->fontMetrics().height() + 6));
    const int widths[3] = {4040, 1500, 1000};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(StatusBar1);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        panel->setTextFormat(Qt::PlainText);
        panel->setAlignment((i == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panel->setSizePolicy(i == 0 ? QSizePolicy::Ignored : QSizePolicy::Fixed, QSizePolicy::Preferred);
        if (i == 0)
            panel->setMinimumWidth(twipsToPixels(widths[i]));
        else
            panel->setFixedWidth(twipsToPixels(widths[i]));
        // Permanent: a status-bar message of Qt's own would hide the others.
        StatusBar1->addPermanentWidget(panel, i == 0 ? 1 : 0);
        panels_[i] = panel;
    }
    setStatusBar(StatusBar1);

    dateTimer_ = new QTimer(this);
    dateTimer_->setObjectName(QStringLiteral("dateTimer"));
    dateTimer_->setInterval(30 * 1000);
    connect(dateTimer_, &QTimer::timeout, this, [this] { updateDatePanel(); });
    dateTimer_->start();
    updateDatePanel();
}

void frmMain::updateDatePanel()
{
    const QString today = QLocale::system().toString(currentDateTime().date(), QLocale::ShortFormat);
    if (panels_[2]->text() == today)
        return;
    panels_[2]->setText(today);
    // 1000 twips hold a numeric date; a locale's longer form widens the panel
    // rather than lose the year.
    panels_[2]->setFixedWidth(
        std::max(twipsToPixels(1000), panels_[2]->fontMetrics().horizontalAdvance(today) + 2 * panels_[2]->margin() + 8));
}

QColor frmMain::backColor() const
{
    return static_cast<FormBackground *>(central_)->colour;
}

void frmMain::setBackColor(const QColor &colour)
{
    static_cast<FormBackground *>(central_)->colour = colour;
    central_->update();
}

// ---- window events

bool frmMain::event(QEvent *event)
{
    // The frame would show a hovered item's status tip in the status bar,
    // wiping panel 1; the panels show only what the program puts there.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void frmMain::Toolbar1_ButtonClick(const QString &key)
{
    try {
        if (key == u"Exit")
            leaveProgram();
        else if (key == u"Open")
            mnuOpen_Click();
        else if (key == u"New")
            mnuNew_Click();
        else if (key == u"Save")
            mnuSaveAs_Click();
        else if (key == u"Print")
            mnuPrint_Click();
        else if (key == u"Add")
            OpenEditorForAdd();
        else if (key == u"Delete")
            mnuDelete_Click();
        else if (key == u"Search")
            mnuSearch_Click();
        else if (key == u"Phone")
            CallCurrentContact();
        else if (key == u"Email")
            ShowMailComposer(ComposerFocus::Subject);
        else if (key == u"Help")
            Help();
    } catch (const std::exception &e) {
        dialogs().message(QString::fromLocal8Bit(e.what()));
    }
}

void frmMain::SSTab1_Click(int index)
{
    // Only the toolbar follows the page; the menu items work on every page.
    const bool addresses = index == 0;
    toolbarAdd_->setEnabled(addresses);
    toolbarDelete_->setEnabled(addresses);
    toolbarSearch_->setEnabled(addresses);
}

void frmMain::Help()
{
    // Whatever the desktop opens the help file with; nothing is said when
    // there is no file or no program for it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(shippedFile(QStringLiteral("oskelo.hlp"))));
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Esc on the tab strip itself (its tab row has the focus), not in a
        // box on one of its pages.
        if ((watched == SSTab1 || watched == SSTab1->tabBar()) && key->key() == Qt::Key_Escape
            && static_cast<QWidget *>(watched)->hasFocus()) {
            leaveProgram();
            return true;
        }
        if (watched == Text1 && !key->text().isEmpty() && key->key() != Qt::Key_Delete && key->key() != Qt::Key_Tab
            && key->key() != Qt::Key_Backtab)
            TopicChanged = true;
        if (watched == File1 && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (QListWidgetItem *item = File1->currentItem())
                File1_Click(item->text());
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    applyPendingOuterSize();
    Form_Resize();
}

void frmMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    applyPendingOuterSize();
}

void frmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmMain::Form_Resize()
{
    if (!SSTab1)
        return;
    // The window's outer size, frame included, as the settings store it.
    const QRect frame = frameGeometry();
    const double W = pixelsToTwips(frame.width());
    const double H = pixelsToTwips(frame.height());
    // A size that cannot be set (negative, or any while minimised) is
    // skipped; the steps after it still run.
    const bool minimised = isMinimized();
    const auto setWidth = [minimised](QWidget *w, double twips) {
        if (!minimised && twips >= 0)
            w->resize(twipsToPixels(twips), w->height());
    };
    const auto setHeight = [minimised](QWidget *w, double twips) {
        if (!minimised && twips >= 0)
            w->resize(w->width(), twipsToPixels(twips));
    };

    setHeight(SSTab1, H - 1800);
    setWidth(SSTab1, W - 600);
    const double a = std::round(pixelsToTwips(SSTab1->width()));
    const double b = std::round(pixelsToTwips(SSTab1->height()));
    setHeight(ListView1, b - 370);
    setWidth(ListView1, a - 70);
    setWidth(txtNotes, a - 300);
    setHeight(txtNotes, b - 1300);
    setHeight(File1, b - 800);
    setHeight(Text1, b - 900);
    setWidth(Text1, a - 3600);
}

// ---- leaving

void frmMain::closeEvent(QCloseEvent *event)
{
    if (!released_)
        RunShutdown(*this);
    event->accept();
}

void frmMain::leaveProgram()
{
    close();
    if (!released_)
        RunShutdown(*this);
    Q_EMIT programEndRequested();
}

void frmMain::release()
{
    released_ = true;
    dateTimer_->stop();
    hide();
}

// ---- what the start-up and the shut-down ask of the window

void frmMain::prepareList()
{
    // The rows carry no pictures, so the list needs nothing before it shows.
}

void frmMain::setNotesText(const QString &text)
{
    txtNotes->setPlainText(crlfToLf(text));
}

QString frmMain::notesText() const
{
    return lfToCrlf(plainBoxText(txtNotes));
}

void frmMain::setNotesReadOnly(bool readOnly)
{
    txtNotes->setReadOnly(readOnly);
}

QString frmMain::topicText() const
{
    return lfToCrlf(plainBoxText(Text1));
}

MainWindowPort::Geometry frmMain::geometryTwips() const
{
    const QRect f = frameGeometry();
    return {pixelsToTwips(f.x()), pixelsToTwips(f.y()), pixelsToTwips(f.width()), pixelsToTwips(f.height())};
}

void frmMain::setTopTwips(double twips)
{
    if (usablePosition(twips))
        move(x(), twipsToPixels(twips)); // a window's position is that of its frame
}

void frmMain::setLeftTwips(double twips)
{
    if (usablePosition(twips))
        move(twipsToPixels(twips), y());
}

void frmMain::setWidthTwips(double twips)
{
    if (!usableSize(twips))
        return;
    const int outer = twipsToPixels(twips);
    const int frameExtra = frameGeometry().width() - width();
    resize(std::max(1, outer - frameExtra), height());
    // Before the window first shows, its frame is not known yet: the width
    // is set again once it is, so the frame does not grow at every start.
    if (frameExtra == 0)
        pendingOuterSize_.setWidth(outer);
}

void frmMain::setHeightTwips(double twips)
{
    if (!usableSize(twips))
        return;
    const int outer = twipsToPixels(twips);
    const int frameExtra = frameGeometry().height() - height();
    resize(width(), std::max(1, outer - frameExtra));
    if (frameExtra == 0)
        pendingOuterSize_.setHeight(outer);
}

void frmMain::applyPendingOuterSize()
{
    if (!isVisible() || (pendingOuterSize_.width() < 0 && pendingOuterSize_.height() < 0))
        return;
    const QSize extra = frameGeometry().size() - size();
    if (extra.width() <= 0 && extra.height() <= 0)
        return; // no frame yet (or none at all)
    const QSize pending = pendingOuterSize_;
    pendingOuterSize_ = QSize(-1, -1);
    resize(pending.width() >= 0 ? std::max(1, pending.width() - extra.width()) : width(),
           pending.height() >= 0 ? std::max(1, pending.height() - extra.height()) : height());
}

void frmMain::show()
{
    QMainWindow::show();
    // A place saved on a screen that is gone would leave the window where no
    // one can see it.
    bool onScreen = false;
    for (const QScreen *screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(frameGeometry());
    if (!onScreen)
        centreOnScreen(this);
    applyPendingOuterSize();
    // A desktop without frames never tells us one; stop waiting for it.
    QTimer::singleShot(3000, this, [this] { pendingOuterSize_ = QSize(-1, -1); });
}

void frmMain::setPagesFont(const QString &face, int points)
{
    // An empty face or a size of 0 (nothing stored) keeps the design font.
    for (QWidget *w : {static_cast<QWidget *>(txtNotes), static_cast<QWidget *>(SSTab1->tabBar())}) {
        QFont f = w->font();
        if (!face.isEmpty())
            f.setFamily(face);
        if (points > 0 && points <= 2160)
            f.setPointSize(points);
        w->setFont(f);
    }
}

void frmMain::setListFont(const QString &face, int points)
{
    QFont f = ListView1->font();
    if (!face.isEmpty())
        f.setFamily(face);
    if (points > 0 && points <= 2160)
        f.setPointSize(points);
    ListView1->setFont(f);
}

void frmMain::setListBold(bool bold)
{
    QFont f = ListView1->font();
    f.setBold(bold);
    ListView1->setFont(f);
}

void frmMain::setListItalic(bool italic)
{
    QFont f = ListView1->font();
    f.setItalic(italic);
    ListView1->setFont(f);
}

double frmMain::columnWidthTwips(int column) const
{
    if (column < 1 || column > 4)
        return 0;
    return pixelsToTwips(ListView1->horizontalHeader()->sectionSize(column - 1));
}

void frmMain::setColumnWidthTwips(int column, double twips)
{
    if (column >= 1 && column <= 4 && usableSize(twips))
        ListView1->horizontalHeader()->resizeSection(column - 1, twipsToPixels(twips));
}

// ---- status bar and list as the record code sees them

void frmMain::setPanelText(int panel, const QString &text)
{
    if (panel >= 1 && panel <= 3)
        panels_[panel - 1]->setText(text);
}

QString frmMain::panelText(int panel) const
{
    return panel >= 1 && panel <= 3 ? panels_[panel - 1]->text() : QString();
}

void frmMain::refresh()
{
    model_->rebuild();
    setPanelText(1, fileLine());
    setPanelText(2, QString::number(state().RecordCount) + QStringLiteral(" record(s)."));
    TableChanges::instance().noteShown();
}

void frmMain::scrollToRow(int row)
{
    ListView1->scrollRowIntoView(row);
}

void frmMain::selectRow(int row)
{
    if (row < 1 || row > model_->rowCount())
        return;
    // The list is on the first page; a contact chosen from another window
    // is shown there, as if it had been pressed.
    SSTab1->setCurrentIndex(0);
    ListView1->selectionModel()->setCurrentIndex(model_->index(row - 1, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->scrollRowIntoView(row);
}

} // namespace oskelo
