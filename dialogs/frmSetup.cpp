#include "dialogs/frmSetup.h"

#include "core/Cp1252.h"
#include "core/IniFile.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "dialogs/DialogCommands.h"
#include "dialogs/SetupValues.h"
#include "widgets/CountryBox.h"
#include "widgets/EnterChain.h"
#include "widgets/PasswordCharacter.h"
#include "widgets/TabbedDialog.h"
#include "widgets/TextGuard.h"
#include "widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <limits>

namespace oskelo {
namespace {

// The typing limit of a box that has one, as a property of the box.
constexpr char TypedLimitProperty[] = "oskeloTypedLimit";

// The designed client area.
constexpr int ClientWidthTwips = 5970;
constexpr int ClientHeightTwips = 3840;

QPointer<frmSetup> &openSetup()
{
    static QPointer<frmSetup> setup;
    return setup;
}

// Why a chosen file name cannot go into the settings file, or empty when it
// can: the file holds one line of Windows-1252 per value, and gives back at
// most IniValueLimit characters of it.
QString unstorablePathReason(const QString &path)
{
    if (const auto c = refusedCharacter(path, GuardKind::FileText))
        return refusalNotice(*c, GuardKind::FileText);
    if (path.contains(u'\n') || path.contains(u'\r'))
        return QStringLiteral("It holds a line break.");
    if (path.size() > IniValueLimit)
        return QStringLiteral("It is longer than %1 characters.").arg(IniValueLimit);
    return {};
}


// A caption in column 0 of row `r`, its access key giving the focus to `buddy`.
void addCaption(QGridLayout *grid, int r, const QString &caption, QWidget *buddy)
{
    auto *label = new QLabel(caption, grid->parentWidget());
    label->setBuddy(buddy);
    grid->addWidget(label, r, 0);
}

// A captioned box filling column 1 of row `r`.
void addRow(QGridLayout *grid, int r, const QString &caption, QLineEdit *box)
{
    addCaption(grid, r, caption, box);
    grid->addWidget(box, r, 1);
}

} // namespace

void ShowSetupDialog()
{
    QPointer<frmSetup> &setup = openSetup();
    if (setup && !setup->isClosing()) {
        setup->show();
        setup->raise();
        setup->activateWindow();
        return;
    }
    setup = new frmSetup(mainWindow());
    // Kept before the load steps run, which let events run: an opening
    // command delivered meanwhile finds this window instead of making a
    // second one.
    const QPointer<frmSetup> loading = setup;
    loading->load();
}

QWidget *setupDialogWindow()
{
    const QPointer<frmSetup> &setup = openSetup();
    return setup && !setup->isClosing() ? setup.data() : nullptr;
}

frmSetup::frmSetup(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetup"));
    setWindowTitle(QStringLiteral("Setup"));
    setWindowFlags(fixedDialogFlags(Qt::Dialog, CloseBox::Shown));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    SSTab1 = makeTabStrip(this,
                          {QStringLiteral("Startup Options"), QStringLiteral("Phone"), QStringLiteral("Network")});
    buildStartupTab(SSTab1->widget(0));
    buildPhoneTab(SSTab1->widget(1));
    buildNetworkTab(SSTab1->widget(2));
    // Each tab's boxes form a chain; the start-up file, last of its tab,
    // goes on to the "Phone" tab, and the last box of the others stays put.
    // The combo boxes and check boxes take Enter as usual.
    chainEnterKey(SSTab1, {
        {Text1, Text2}, {Text2, Text3}, {Text3, Text4}, {Text4, nullptr, 1},
        {Text5, Text6}, {Text6, Text7}, {Text7, nullptr},
        {text8, Text9}, {Text9, Text10}, {Text10, nullptr},
    });

    Command5 = makeButton(this, "Command5", QStringLiteral("Cancel"));
    Command1 = makeButton(this, "Command1", QStringLiteral("Done"));
    for (QPushButton *b : {Command5, Command1})
        b->setMinimumWidth(twipsToPixels(1215));
    layOutTabsOverButtons(this, SSTab1, {Command5, Command1});

    connect(Command2, &QPushButton::clicked, this, &frmSetup::Command2_Click);
    connect(Command1, &QPushButton::clicked, this, &frmSetup::Command1_Click);
    connect(Command5, &QPushButton::clicked, this, &QWidget::close);

    layout()->activate();
    // The designed size, unless the desktop's font needs more room: nothing
    // may be cut off.
    setFixedSize(QSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips)).expandedTo(minimumSizeHint()));

    // Creation steps 1 and 2.
    centreOnScreen(this);
    for (int n = 1; n <= ComPortCount; ++n)
        Combo1->addItem(QStringLiteral("COM %1").arg(n));
    Combo1->setCurrentIndex(-1);
}

QLineEdit *frmSetup::makeBox(QWidget *page, const char *name, int typedLimit)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    limitTyping(e, typedLimit);
    guardLineEdit(e, GuardKind::FileText);
    return e;
}

void frmSetup::limitTyping(QLineEdit *box, int typedLimit)
{
    if (typedLimit < 0) {
        box->setMaxLength(std::numeric_limits<int>::max());
        return;
    }
    box->setProperty(TypedLimitProperty, typedLimit);
    box->setMaxLength(typedLimit);
    // A longer text that was loaded keeps its length as the limit until the
    // user shortens it; typing never makes a text longer than the limit.
    connect(box, &QLineEdit::textEdited, box, [box, typedLimit] {
        box->setMaxLength(std::max(typedLimit, int(box->text().size())));
    });
}

void frmSetup::setLoadedText(QLineEdit *box, const QString &text)
{
    // QLineEdit cuts what it is given to its maximum length; what is stored
    // shows whole.
    const QVariant limit = box->property(TypedLimitProperty);
    if (limit.isValid())
        box->setMaxLength(std::max(limit.toInt(), int(text.size())));
    box->setText(text);
}

QPushButton *frmSetup::makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter in a box follows the box chain; it must not press a button.
    b->setAutoDefault(false);
    b->installEventFilter(this);
    return b;
}

void frmSetup::buildStartupTab(QWidget *page)
{
    Text1 = makeBox(page, "Text1", IniValueLimit);
    Text2 = makeBox(page, "Text2", IniValueLimit);
    // The password goes to the file as a digest, whatever its length.
    Text3 = makeBox(page, "Text3", -1);
    setPasswordCharacter(Text3, u'*');
    Text4 = makeBox(page, "Text4", IniValueLimit);
    Command2 = makeButton(page, "Command2", QStringLiteral("browse"));
    Check1 = new QCheckBox(QStringLiteral("Load startup file on start"), page);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(QStringLiteral("Play sounds"), page);
    Check2->setObjectName(QStringLiteral("Check2"));

    auto *grid = new QGridLayout(page);
    addRow(grid, 0, QStringLiteral("Your name:"), Text1);
    addRow(grid, 1, QStringLiteral("Your email address:"), Text2);
    addRow(grid, 2, QStringLiteral("Password"), Text3);
    addRow(grid, 3, QStringLiteral("Startup file:"), Text4);
    grid->addWidget(Command2, 3, 2);
    auto *checks = new QHBoxLayout;
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    checks->addStretch();
    grid->addLayout(checks, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
}

void frmSetup::buildPhoneTab(QWidget *page)
{
    Text5 = makeBox(page, "Text5", 3);
    Text6 = makeBox(page, "Text6", IniValueLimit);
    Text7 = makeBox(page, "Text7", 1);
    const QFontMetrics metrics(Text5->font());
    Text5->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("0000")) + 12);
    Text7->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("00")) + 12);

    Combo1 = new QComboBox(page);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Command3 = makeButton(page, "Command3", QStringLiteral("Detect"));
    Command3->setEnabled(false);

    Combo2 = new QComboBox(page);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    // The box's text is what is stored: Enter must not add it to the list,
    // and no completion may change what was typed.
    Combo2->setInsertPolicy(QComboBox::NoInsert);
    Combo2->setCompleter(nullptr);
    Combo2->setMaxVisibleItems(15);
    limitTyping(Combo2->lineEdit(), IniValueLimit);
    guardLineEdit(Combo2->lineEdit(), GuardKind::FileText);

    auto *grid = new QGridLayout(page);
    addCaption(grid, 0, QStringLiteral("Your phone number"), Text5);
    auto *number = new QHBoxLayout;
    number->addWidget(Text5);
    number->addWidget(Text6, 1);
    grid->addLayout(number, 0, 1, 1, 2);
    addCaption(grid, 1, QStringLiteral("Prefix to dial out "), Text7);
    grid->addWidget(Text7, 1, 1, Qt::AlignLeft);
    addCaption(grid, 2, QStringLiteral("Modem COM"), Combo1);
    grid->addWidget(Combo1, 2, 1);
    grid->addWidget(Command3, 2, 2);
    addCaption(grid, 3, QStringLiteral("Country"), Combo2);
    grid->addWidget(Combo2, 3, 1, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
}

void frmSetup::buildNetworkTab(QWidget *page)
{
    text8 = makeBox(page, "text8", IniValueLimit);
    Text9 = makeBox(page, "Text9", IniValueLimit);
    Text10 = makeBox(page, "Text10", IniValueLimit);
    Command4 = makeButton(page, "Command4", QStringLiteral("Check server and send test message"));
    Command4->setEnabled(false);

    auto *grid = new QGridLayout(page);
    addRow(grid, 0, QStringLiteral("SMTP Server"), text8);
    addRow(grid, 1, QStringLiteral("Alternate server"), Text9);
    addRow(grid, 2, QStringLiteral("Return Address"), Text10);
    grid->setRowStretch(3, 1);
    grid->addWidget(Command4, 4, 0, 1, 2, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
}

void frmSetup::load()
{
    const QPointer<frmSetup> self(this);
    const UserSettings &s = state().Settings;
    // Steps 3 to 8, each on its own.
    setLoadedText(Text1, s.Name);
    setLoadedText(Text2, s.EmailAddress);
    setLoadedText(Text3, s.Password);
    setLoadedText(Text4, s.StartupFile);
    Check1->setChecked(checkedFromSetting(s.LoadFile));
    Check2->setChecked(checkedFromSetting(s.Sound));
    setLoadedText(Text5, s.AreaCode);
    setLoadedText(Text6, s.Phone);
    setLoadedText(Text7, s.PhonePrefix);
    Combo1->setCurrentIndex(comPortEntry(s.ComPort));
    setLoadedText(text8, s.SmtpServer);
    setLoadedText(Text9, s.AlternateServer);
    setLoadedText(Text10, s.ReturnAddress);
    setLoadedText(Combo2->lineEdit(), s.Country);

    // Step 9.
    show();
    letEventsRun();
    if (!self || closing_)
        return;
    activateWindow();
    SSTab1->setCurrentIndex(0);
    Text1->setFocus(Qt::OtherFocusReason);

    // Step 10.
    LoadCountryList();
}

void frmSetup::LoadCountryList()
{
    // A file that is missing or breaks off leaves the names read so far; the
    // country can still be typed, and nothing is said.
    setLoadedText(Combo2->lineEdit(), fillCountryBox(Combo2).text);
}

void frmSetup::Command2_Click()
{
    Dialogs::FileRequest request;
    request.mode = Dialogs::FileRequest::Open;
    request.title = QStringLiteral("Startup file");
    request.filter = QStringLiteral("Duvarev Erad files (*.adr)");
    request.defaultExtension = QStringLiteral("adr");
    request.fileName = Text4->text().isEmpty() ? QStringLiteral("*.adr") : Text4->text();
    const std::optional<QString> chosen = dialogs().chooseFile(request);
    if (!chosen)
        return;
    const QString path = QDir::toNativeSeparators(*chosen);
    if (const QString why = unstorablePathReason(path); !why.isEmpty()) {
        dialogs().message(QStringLiteral("The file %1 cannot be kept as the startup file. %2").arg(path, why));
        return;
    }
    state().Settings.StartupFile = path;
    setLoadedText(Text4, path);
}

void frmSetup::Command1_Click()
{
    UserSettings &s = state().Settings;
    s.Name = Text1->text();
    s.EmailAddress = Text2->text();
    s.Password = Text3->text();
    s.StartupFile = Text4->text();
    s.LoadFile = settingFromChecked(Check1->isChecked());
    s.AreaCode = Text5->text();
    s.Phone = Text6->text();
    s.PhonePrefix = Text7->text();
    s.ComPort = comPortSetting(Combo1->currentIndex());
    s.SmtpServer = text8->text();
    s.AlternateServer = Text9->text();
    s.ReturnAddress = Text10->text();
    s.Country = Combo2->currentText();
    s.Sound = settingFromChecked(Check2->isChecked());

    const QStringList failed = WriteUserSettings(s);
    if (!failed.isEmpty()) {
        // The window stays, so that Done can be tried again.
        dialogs().message(userSettingsFailureText(state().SettingsPath, failed));
        return;
    }
    close();
}

bool frmSetup::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a button presses it, as Space does: the dialog has no default
    // button, so Enter would otherwise do nothing there.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *button = qobject_cast<QPushButton *>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSetup::closeEvent(QCloseEvent *event)
{
    closing_ = true;
    QDialog::closeEvent(event);
}

void frmSetup::reject()
{
    // Esc: like "Cancel". The window is on its way out from here on, so a
    // new opening makes a fresh one.
    closing_ = true;
    QDialog::reject();
}

} // namespace oskelo
