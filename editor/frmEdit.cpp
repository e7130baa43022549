/*
 * Builds the contact window with its three tabs and carries one contact between the boxes and the
 * table in the program state. After load the window is in add mode; enterChangeMode fills the
 * boxes from the current contact, binds the window to its identity and turns Command1 into
 * "Change". confirm checks the boxes, stores them as a new or changed record and ends in
 * finishConfirm, which writes the file, refreshes the list and closes the window. addAnother
 * stores too, but leaves the writing for later and empties the boxes for the next contact.
 */
#include "editor/frmEdit.h"

#include "core/AddressFile.h"
#include "core/AddressLookup.h"
#include "core/ContactRecord.h"
#include "core/Platform.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "core/TextLines.h"
#include "core/UndoSteps.h"
#include "core/UnwrittenEntries.h"
#include "widgets/CountryBox.h"
#include "widgets/EnterChain.h"
#include "widgets/KeyboardClick.h"
#include "widgets/TabbedDialog.h"
#include "widgets/TextGuard.h"
#include "widgets/WindowPlacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QImageReader>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTextDocument>

#include <limits>

namespace oskelo {
namespace {

// The window's outer size and the loudspeaker's places, in twips.
constexpr int WindowWidthTwips = 6540;
constexpr int WindowHeightTwips = 3780;
// What a fixed dialog's border and caption took of that outer size on the
// desktop the window was laid out for; the rest is the client area.
constexpr int FrameWidthPixels = 8;
constexpr int FrameHeightPixels = 30;
constexpr int SpeakerLeftTwips = 3600;
constexpr int SpeakerTopTwips = 1965;
constexpr int SpeakerPressedShiftTwips = 30;
constexpr int SpeakerSizePixels = 32;
constexpr int PreviewWidthTwips = 1590;
constexpr int PreviewHeightTwips = 2025;

// These two captions also carry the window's mode: confirm compares Command1's text with them, so
// the button must show exactly one of the two.
const QString AddCaption = QStringLiteral("Add");
const QString ChangeCaption = QStringLiteral("Change");
const QString DefaultCountry = QStringLiteral("United States");

QPixmap drawSpeaker(const QColor &ink)
{
    QPixmap pixmap(SpeakerSizePixels, SpeakerSizePixels);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(ink);
    QPainterPath body;
    body.moveTo(4, 12);
    body.lineTo(10, 12);
    body.lineTo(18, 5);
    body.lineTo(18, 27);
    body.lineTo(10, 20);
    body.lineTo(4, 20);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, from three o'clock. This arc starts at -50
    // degrees and spans 100, so it bulges to the right, away from the body.
    p.drawArc(QRectF(14, 10, 10, 12), -50 * 16, 100 * 16);
    p.drawArc(QRectF(13, 6, 16, 20), -55 * 16, 110 * 16);
    return pixmap;
}

// The file dialogs may leave the process in the folder the user browsed;
// the cue sounds are found by their names in the program's directory, so it
// is made current again however the dialog ended.
std::optional<QString> chooseFileInProgramDirectory(const Dialogs::FileRequest &request)
{
    // The destructor runs once chooseFile has returned and the result is formed, and also when an
    // exception leaves the function.
    struct Restore
    {
        ~Restore() { QDir::setCurrent(programDirectory()); }
    } restore;
    return dialogs().chooseFile(request);
}

QString unstorablePathText(const QString &path, char32_t c)
{
    // arg applies to the second text alone, so a percent sign in the notice is not taken for a
    // place marker.
    return refusalNotice(c, GuardKind::ContactField) +
           QStringLiteral("\n\nThe file %1 cannot be kept with the contact; choose one whose path holds no such "
                          "character.")
               .arg(path);
}

// An existing file chosen with one of the attachment dialogs, or nothing when
// the dialog was cancelled or the path cannot be kept with the contact (which
// is said in a message).
std::optional<QString> chooseAttachment(const QString &title, const QString &filter, const QString &pattern)
{
    const std::optional<QString> chosen =
        chooseFileInProgramDirectory({Dialogs::FileRequest::Open, title, filter, pattern, QString(), true});
    if (!chosen)
        return std::nullopt;
    // Tested before the path reaches a box, so that the message can name the file; otherwise the
    // refusal would come only when the contact is stored.
    if (const auto c = refusedCharacter(*chosen, GuardKind::ContactField)) {
        dialogs().message(unstorablePathText(*chosen, *c));
        return std::nullopt;
    }
    return chosen;
}

} // namespace

// A label that acts as a button. resting_ keeps its unpressed place, and both mouse handlers move
// to positions worked out from it, so repeated presses do not add up to a drift.
SpeakerPicture::SpeakerPicture(QPoint restingPlace, QWidget *parent) : QLabel(parent), resting_(restingPlace)
{
    setFixedSize(SpeakerSizePixels, SpeakerSizePixels);
    setPixmap(drawSpeaker(palette().color(QPalette::WindowText)));
    setToolTip(QStringLiteral("Play the sound"));
    move(resting_);
    takeFocusLikeAButton(this);
}

void SpeakerPicture::keyPressEvent(QKeyEvent *event)
{
    if (isClickKey(*event)) {
        event->accept();
        Q_EMIT clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void SpeakerPicture::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    paintFocusFrame(this);
}

// Any mouse button gives the pressed look, but only the left one leads to a click, on release.
// Accepting the press makes Qt send the matching release here, which moves the picture back.
void SpeakerPicture::mousePressEvent(QMouseEvent *event)
{
    const int shift = twipsToPixels(SpeakerPressedShiftTwips);
    move(resting_ + QPoint(shift, shift));
    event->accept();
}

void SpeakerPicture::mouseReleaseEvent(QMouseEvent *event)
{
    move(resting_);
    event->accept();
    // Letting go outside the picture cancels the click. The event's position was set before the
    // move above and is not changed by it, so it is still relative to the shifted picture the user
    // saw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// The tabs are built before the Enter chain, the connections and the tab order, because those use
// the boxes and buttons that the build methods create.
frmEdit::frmEdit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEdit"));
    setWindowTitle(QStringLiteral("Record"));
    setWindowFlags(fixedDialogFlags(Qt::Dialog, CloseBox::Shown));
    // Closing the window also deletes it, so code that runs after events may have been handled
    // must check that the window still exists, as finishConfirm does.
    setAttribute(Qt::WA_DeleteOnClose);

    SSTab1 = makeTabStrip(this,
                          {QStringLiteral("Basic info"), QStringLiteral("History"), QStringLiteral("Miscellaneous")});
    buildBasicInfoTab(SSTab1->widget(0));
    buildHistoryTab(SSTab1->widget(1));
    buildMiscellaneousTab(SSTab1->widget(2));
    // The country box ends the first tab: the chain goes on on "History",
    // so that the birth place is in view. Remarks and the sound box take
    // Enter as usual.
    chainEnterKey(SSTab1, {
        {Text1, Text2}, {Text2, Text3}, {Text3, Text4}, {Text4, Text11}, {Text11, Text12}, {Text12, Text13},
        {Text13, Combo1}, {Combo1, Text5, 1}, {Combo1->lineEdit(), Text5, 1},
        {Text5, Text6}, {Text6, Text7}, {Text7, Text9},
        {Text8, Text10},
    });

    const auto makeButton = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    Command5 = makeButton("Command5", QStringLiteral("Add another"));
    Command2 = makeButton("Command2", QStringLiteral("Cancel"));
    Command1 = makeButton("Command1", AddCaption);
    // All three get at least the width of "Add another", so Command1 has the same minimum width
    // whether it shows "Add" or "Change".
    for (QPushButton *b : {Command5, Command2, Command1})
        b->setMinimumWidth(Command5->sizeHint().width());
    layOutTabsOverButtons(this, SSTab1, {Command5, Command2, Command1});

    connect(Command1, &QPushButton::clicked, this, &frmEdit::confirm);
    connect(Command5, &QPushButton::clicked, this, &frmEdit::addAnother);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command6, &QPushButton::clicked, this, &frmEdit::VerifyZip);
    connect(Command7, &QPushButton::clicked, this, &frmEdit::ShowCountryInfo);
    connect(Command4, &QPushButton::clicked, this, &frmEdit::ChoosePicture);
    connect(Command3, &QPushButton::clicked, this, &frmEdit::ChooseSound);
    connect(Image2, &SpeakerPicture::clicked, this, &frmEdit::PlayAttachedSound);

    // Each call puts its second widget behind its first, so the pairs must follow one another from
    // the first box to the last button. A new box needs both its neighbours' pairs changed.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Text4);
    setTabOrder(Text4, Text11);
    setTabOrder(Text11, Text12);
    setTabOrder(Text12, Text13);
    setTabOrder(Text13, Command6);
    setTabOrder(Command6, Combo1);
    setTabOrder(Combo1, Command7);
    setTabOrder(Command7, Text5);
    setTabOrder(Text5, Text6);
    setTabOrder(Text6, Text7);
    setTabOrder(Text7, Text9);
    setTabOrder(Text9, Command4);
    setTabOrder(Command4, Text8);
    setTabOrder(Text8, Command3);
    setTabOrder(Command3, Text10);
    setTabOrder(Text10, Image2);
    setTabOrder(Image2, Command5);
    setTabOrder(Command5, Command2);
    setTabOrder(Command2, Command1);

    // Comes last, since the size is worked out from the finished layout and is fixed from then on.
    fixSize();
}

// Makes a line box that refuses characters a contact field cannot hold and that reports its events
// to eventFilter, which selects the text when the focus comes in.
QLineEdit *frmEdit::makeLineBox(QWidget *page, const char *name)
{
    auto *e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    // No field has a length limit; a line box would otherwise cut a long
    // stored text at 32767 characters.
    e->setMaxLength(std::numeric_limits<int>::max());
    guardLineEdit(e, GuardKind::ContactField);
    e->installEventFilter(this);
    return e;
}

void frmEdit::buildBasicInfoTab(QWidget *page)
{
    const auto box = [this, page](const char *name) { return makeLineBox(page, name); };
    const auto label = [page](const char *name, const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, page);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        return l;
    };

    Text1 = box("Text1");
    Text2 = box("Text2");
    Text3 = box("Text3");
    Text4 = box("Text4");
    Text11 = box("Text11");
    Text12 = box("Text12");
    Text13 = box("Text13");
    // Room for what these boxes usually hold; the window grows when the
    // desktop's font needs more than the designed size.
    const QFontMetrics metrics = Text1->fontMetrics();
    const int boxPadding = 12;
    Text2->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("(555) 555-5555")) + boxPadding);
    Text11->setMinimumWidth(metrics.averageCharWidth() * 15 + boxPadding);
    // Fixed rather than minimum, so that this box takes none of the spare width.
    Text12->setFixedWidth(metrics.horizontalAdvance(QStringLiteral("MMM")) + boxPadding);
    Text13->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("00000-0000")) + boxPadding);

    Combo1 = new QComboBox(page);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(true);
    // The box's text is what is stored: typing Enter must not add it to the
    // list, and no completion may change what was typed.
    Combo1->setInsertPolicy(QComboBox::NoInsert);
    Combo1->setCompleter(nullptr);
    Combo1->setMaxVisibleItems(15);
    // The combo's inner line edit does not come from makeLineBox, so the length limit and the
    // guard are set here as well.
    Combo1->lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    guardLineEdit(Combo1->lineEdit(), GuardKind::ContactField);
    // Set before the list is loaded. LoadCountryList keeps the text it finds, so a new window
    // starts with this country.
    Combo1->setEditText(DefaultCountry);

    Command6 = new QPushButton(QStringLiteral("Verify"), page);
    Command6->setObjectName(QStringLiteral("Command6"));
    Command6->setAutoDefault(false);
    Command7 = new QPushButton(QStringLiteral("Info"), page);
    Command7->setObjectName(QStringLiteral("Command7"));
    Command7->setAutoDefault(false);
    // Two small buttons beside the boxes, as wide as their longer caption
    // needs rather than the style's wide default.
    const int smallButton = metrics.horizontalAdvance(QStringLiteral("Verify")) + 24;
    Command6->setFixedWidth(smallButton);
    Command7->setFixedWidth(smallButton);

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    grid->addWidget(label("lblName", QStringLiteral("Name"), Text1), 0, 0);
    grid->addWidget(Text1, 0, 1, 1, 6);
    grid->addWidget(label("lblPhone", QStringLiteral("Phone"), Text2), 1, 0);
    grid->addWidget(Text2, 1, 1);
    grid->addWidget(label("lblEmail", QStringLiteral("Email"), Text3), 1, 2);
    grid->addWidget(Text3, 1, 3, 1, 4);
    grid->addWidget(label("lblAddress", QStringLiteral("Address"), Text4), 2, 0);
    grid->addWidget(Text4, 2, 1, 1, 6);
    grid->addWidget(label("lblCity", QStringLiteral("City"), Text11), 3, 0);
    grid->addWidget(Text11, 3, 1);
    grid->addWidget(label("lblSt", QStringLiteral("St"), Text12), 3, 2);
    grid->addWidget(Text12, 3, 3);
    grid->addWidget(label("lblZip", QStringLiteral("Zip"), Text13), 3, 4);
    grid->addWidget(Text13, 3, 5);
    grid->addWidget(Command6, 3, 6);
    grid->addWidget(label("lblCountry", QStringLiteral("Country"), Combo1), 4, 0);
    grid->addWidget(Combo1, 4, 1, 1, 5);
    grid->addWidget(Command7, 4, 6);
    // Spare width is shared 3 to 2 between the city's column and the zip's column. The empty row 5
    // takes the spare height, which keeps the boxes together at the top.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(5, 2);
    grid->setRowStretch(5, 1);
}

void frmEdit::buildHistoryTab(QWidget *page)
{
    const auto box = [this, page](const char *name) { return makeLineBox(page, name); };
    Text5 = box("Text5");
    Text6 = box("Text6");
    Text7 = box("Text7");
    Text9 = new GuardedPlainTextEdit(GuardKind::ContactField, page);
    Text9->setObjectName(QStringLiteral("Text9"));
    // Tab leaves the box as in the other boxes; Enter starts a new line.
    Text9->setTabChangesFocus(true);
    Text9->installEventFilter(this);

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    const auto row = [page, grid](int r, const char *name, const QString &caption, QWidget *buddy) {
        auto *l = new QLabel(caption, page);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(buddy);
        // Row 3 holds the remarks, whose box takes the spare height; its label stays at the top,
        // level with the first line, while the others are centred on their boxes.
        grid->addWidget(l, r, 0, Qt::AlignLeft | (r == 3 ? Qt::AlignTop : Qt::AlignVCenter));
        grid->addWidget(buddy, r, 1);
    };
    row(0, "lblBirthPlace", QStringLiteral("Birth place"), Text5);
    row(1, "lblBirthDate", QStringLiteral("Birthdate"), Text6);
    row(2, "lblOccupation", QStringLiteral("Occupation"), Text7);
    row(3, "lblRemarks", QStringLiteral("Remarks"), Text9);
    grid->setRowStretch(3, 1);
}

void frmEdit::buildMiscellaneousTab(QWidget *page)
{
    Command4 = new QPushButton(QStringLiteral("Picture"), page);
    Command4->setObjectName(QStringLiteral("Command4"));
    Command4->setAutoDefault(false);
    Command3 = new QPushButton(QStringLiteral("Sound"), page);
    Command3->setObjectName(QStringLiteral("Command3"));
    Command3->setAutoDefault(false);
    const auto box = [this, page](const char *name) { return makeLineBox(page, name); };
    Text8 = box("Text8");
    Text10 = box("Text10");

    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(twipsToPixels(PreviewWidthTwips), twipsToPixels(PreviewHeightTwips));
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setFrameShadow(QFrame::Sunken);
    // The picture is stretched to fill the frame, without regard to its proportions; loadPreview
    // relies on this when it reads at the frame's size.
    Image1->setScaledContents(true);
    Image1->setAutoFillBackground(true);
    Image1->setBackgroundRole(QPalette::Base);

    Label8 = new QLabel(page);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label8->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    grid->addWidget(Command4, 0, 0);
    grid->addWidget(Text8, 0, 1);
    grid->addWidget(Command3, 1, 0);
    grid->addWidget(Text10, 1, 1);
    grid->addWidget(Image1, 0, 2, 3, 1, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(Label8, 3, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    // The window's size is fixed before a stamp is shown in Label8, so room for one as long as
    // this sample is reserved now.
    grid->setColumnMinimumWidth(2, Label8->fontMetrics().horizontalAdvance(QStringLiteral("12/31/99 12:59 PM")) + 4);

    // The loudspeaker keeps its own place on the page, outside the grid,
    // so that the pressed look can shift it.
    const QPoint resting(twipsToPixels(SpeakerLeftTwips), twipsToPixels(SpeakerTopTwips));
    Image2 = new SpeakerPicture(resting, page);
    Image2->setObjectName(QStringLiteral("Image2"));
    const int shift = twipsToPixels(SpeakerPressedShiftTwips);
    // The grid knows nothing of the loudspeaker, so the page must ask for its room itself, the
    // pressed shift included. At 15 twips to a pixel the height is 131 + 32 + 2 + 6 = 171 pixels.
    page->setMinimumHeight(resting.y() + SpeakerSizePixels + shift + 6);
    const int margin = grid->contentsMargins().right();
    // The width runs from the left edge past the loudspeaker (240 + 32 + 2 at 15 twips to a
    // pixel), two gaps of 6, the wider of picture frame and stamp, and the right margin of 8. This
    // keeps the loudspeaker clear of the picture.
    page->setMinimumWidth(resting.x() + SpeakerSizePixels + shift + grid->horizontalSpacing() * 2 +
                          std::max(Image1->width(), grid->columnMinimumWidth(2)) + margin);
}

void frmEdit::fixSize()
{
    // Before the window is shown the layout may not have been worked out yet; activating it brings
    // the size hints used below up to date.
    layout()->activate();
    // At 15 twips to a pixel this is 6540 / 15 - 8 = 428 by 3780 / 15 - 30 = 222 pixels of client
    // area.
    const QSize designed(twipsToPixels(WindowWidthTwips) - FrameWidthPixels,
                         twipsToPixels(WindowHeightTwips) - FrameHeightPixels);
    // The designed size, unless the desktop's font needs more room: nothing
    // may be cut off.
    setFixedSize(designed.expandedTo(minimumSizeHint()));
}

// To be called once, after construction and before the caller shows the window in either mode.
void frmEdit::load()
{
    centreOnScreen(this);
    letEventsRun();
    // An opening command handled by letEventsRun may already have put a contact's country into the
    // box; loading the list keeps that text.
    LoadCountryList();
}

// Serves a new window as well as one already open, which is brought to the front. No box is
// changed, so entries half typed survive a repeated "Add" command.
void frmEdit::showWithFocusInName()
{
    if (isVisible())
        raise();
    show();
    activateWindow();
    // The Name box can take the focus only on its own tab.
    SSTab1->setCurrentIndex(0);
    Text1->setFocus(Qt::OtherFocusReason);
    // A window not yet active gets the focus event only once it is, and
    // that one does not select; the program's own move of the focus does.
    Text1->selectAll();
}

// Switches the window to the contact that is current now. When called on an open window it
// replaces what was typed and binds the window anew; nothing in this class switches back to add
// mode, so that takes a new window.
void frmEdit::enterChangeMode()
{
    Command1->setText(ChangeCaption);
    Command5->hide();
    show();

    ProgramState &st = state();
    if (st.hasCurrentRecord()) {
        const ContactRecord &r = st.currentRecord();
        // The identity is kept instead of the row number, since the contact's row may differ by
        // the time confirm looks for it.
        boundEntry_ = r.identity();
        Text1->setText(r.Name());
        Text2->setText(r.Phone());
        Text3->setText(r.Email());
        Text4->setText(r.Address());
        Text5->setText(r.BirthPlace());
        Text6->setText(r.BirthDate());
        Text7->setText(r.Occupation());
        Text8->setText(r.PicturePath());
        setRemarks(r.Remarks());
        Text10->setText(r.SoundPath());
        Text11->setText(r.City());
        Text12->setText(r.State());
        Text13->setText(r.Zip());
        const QString country = r.Country();
        // A country missing from the list gives -1, and setting that index empties the text.
        // setEditText must therefore come after it, so that the stored spelling is shown and can
        // be stored again unchanged.
        const int item = Combo1->findText(country, Qt::MatchExactly | Qt::MatchCaseSensitive);
        Combo1->setCurrentIndex(item);
        Combo1->setEditText(country);
        Label8->setText(r.LastModified());
        // With a null error pointer a picture that cannot be read is passed over without a
        // message, so opening a contact is not interrupted; ChoosePicture passes a string and
        // shows it.
        if (r.PicturePath().isEmpty())
            Image1->clear();
        else
            loadPreview(r.PicturePath(), nullptr);
    } else {
        // No contact is current: nothing to fill, and nothing that a
        // "Change" could overwrite.
        boundEntry_.reset();
    }
    showWithFocusInName();
}

// fillCountryBox ends by setting the index, which empties the text when the name is not in the
// list. The text it returns is therefore put back, even when the file could not be read.
void frmEdit::LoadCountryList()
{
    const CountryBoxFill fill = fillCountryBox(Combo1);
    Combo1->setEditText(fill.text);
    if (!fill.error.isEmpty())
        dialogs().message(fill.error);
}

// Looks up the zip and fills in city and state. Each of the three failures returns after its
// message with both boxes untouched; the sound is played only on success.
void frmEdit::VerifyZip()
{
    const QString zip = Text13->text();
    ZipLookupResult found;
    {
        // The block ends before any message is shown, so the wait cursor is gone by then, and the
        // destructor restores the cursor even if the lookup throws.
        struct Hourglass
        {
            explicit Hourglass(QWidget *w) : window(w) { window->setCursor(Qt::WaitCursor); }
            ~Hourglass() { window->unsetCursor(); }
            QWidget *window;
        } hourglass(this);
        found = findZip(shippedFile(QStringLiteral("zipcodes.txt")), zip);
    }
    if (!found.error.isEmpty()) {
        dialogs().message(zipFileFailureText(found.error));
        return;
    }
    if (!found.place) {
        dialogs().message(QString::fromUtf16(ZipNotFoundText));
        return;
    }
    // A place that cannot be cut into city and state is reported as a failure of the zip-code
    // file, not as an unknown zip.
    const std::optional<CityAndState> cut = splitPlace(*found.place);
    if (!cut) {
        dialogs().message(zipFileFailureText(placeWithoutCommaText(zip, *found.place)));
        return;
    }
    Text11->setText(cut->city);
    Text12->setText(cut->state);
    PlaySoundAlways(QStringLiteral("done.wav"));
}

// Looks up the text in the box, whether it was typed or picked from the list. The error is tested
// first, because without it an unreadable file would be reported as an unknown country.
void frmEdit::ShowCountryInfo()
{
    const CountryLookupResult found = findCountry(shippedFile(QStringLiteral("codes.txt")), Combo1->currentText());
    if (!found.error.isEmpty())
        dialogs().message(found.error);
    else if (!found.entry)
        dialogs().message(QString::fromUtf16(CountryNotFoundText));
    else
        dialogs().message(countryInfoText(*found.entry));
}

// The path is put into Text8 before the preview is tried and stays there if the picture cannot be
// shown; the message then gives the reason.
void frmEdit::ChoosePicture()
{
    const std::optional<QString> chosen =
        chooseAttachment(QStringLiteral("Select Picture"), QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("*.bmp"));
    if (!chosen)
        return;
    Text8->setText(*chosen);
    QString error;
    if (!loadPreview(Text8->text(), &error))
        dialogs().message(error);
}

void frmEdit::ChooseSound()
{
    const std::optional<QString> chosen = chooseAttachment(
        QStringLiteral("Select Sound"), QStringLiteral("Waveform files (*.wav)"), QStringLiteral("*.wav"));
    if (chosen)
        Text10->setText(*chosen);
}

void frmEdit::PlayAttachedSound()
{
    // Plays what the box holds now, which may not have been stored with the contact yet.
    PlaySoundAlways(Text10->text());
}

// Returns false and leaves the frame as it was when the picture cannot be read. error may be null;
// it is written only on failure.
bool frmEdit::loadPreview(const QString &path, QString *error)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Read straight to the frame's size: the preview stretches the picture
    // anyway, and a large photo then never sits in memory at full size.
    const qreal ratio = Image1->devicePixelRatioF();
    // The size is in device pixels: at a ratio of 2, a frame of 100 by 130 asks for 200 by 260.
    // Setting the ratio on the pixmap below makes it count as 100 by 130 again, at full sharpness.
    reader.setScaledSize(Image1->contentsRect().size() * ratio);
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("The file %1 cannot be shown as a picture: %2.").arg(path, reader.errorString());
        return false;
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    Image1->setPixmap(pixmap);
    return true;
}

// Keeps the stored text beside the text as the box holds it, for remarksForRecord to compare. The
// shown copy must be read back after setPlainText, since the document may hold the text in another
// form than it was given.
void frmEdit::setRemarks(const QString &stored)
{
    remarksStored_ = stored;
    Text9->setPlainText(crlfToLf(stored));
    remarksShown_ = Text9->document()->toRawText();
}

QString frmEdit::remarksForRecord() const
{
    // If the box still holds what setRemarks put there, the stored text is returned as it was, so
    // changing a phone number does not alter the line ends of the remarks. The raw text is
    // compared because the plain text turns some characters, such as no-break spaces, into
    // ordinary ones and would hide a change.
    if (Text9->document()->toRawText() == remarksShown_)
        return remarksStored_;
    return lfToCrlf(plainBoxText(Text9));
}

// Sets the fields that have a box and no others. The time stamp is left to the callers, which set
// it themselves after this.
void frmEdit::copyBoxesInto(ContactRecord &record) const
{
    record.setName(Text1->text());
    record.setPhone(Text2->text());
    record.setEmail(Text3->text());
    record.setAddress(Text4->text());
    record.setCity(Text11->text());
    record.setState(Text12->text());
    record.setZip(Text13->text());
    record.setCountry(Combo1->currentText());
    record.setBirthPlace(Text5->text());
    record.setBirthDate(Text6->text());
    record.setOccupation(Text7->text());
    record.setRemarks(remarksForRecord());
    record.setPicturePath(Text8->text());
    record.setSoundPath(Text10->text());
}

// Stops at the first box with a refused character, brings it into view and says why. Both ways of
// storing call this before they touch the table, so a refusal leaves everything as it was.
bool frmEdit::boxesCanBeStored()
{
    // Typing and pasting are guarded already; this catches text the program
    // put into a box (a chosen path, a looked-up city), so that the table
    // never holds a field the address file would refuse to write.
    const std::pair<Field, QWidget *> boxes[] = {
        {Field::Name, Text1},        {Field::Phone, Text2},      {Field::Email, Text3},
        {Field::Address, Text4},     {Field::City, Text11},      {Field::State, Text12},
        {Field::Zip, Text13},        {Field::Country, Combo1},   {Field::BirthPlace, Text5},
        {Field::BirthDate, Text6},   {Field::Occupation, Text7}, {Field::Remarks, Text9},
        {Field::PicturePath, Text8}, {Field::SoundPath, Text10},
    };
    for (const auto &[field, widget] : boxes) {
        QString text;
        // The last branch reads Text9 whatever the widget is, so a further box that is neither a
        // line edit nor Combo1 needs a branch of its own.
        if (auto *line = qobject_cast<QLineEdit *>(widget))
            text = line->text();
        else if (widget == Combo1)
            text = Combo1->currentText();
        else
            text = plainBoxText(Text9);
        if (const auto c = refusedCharacter(text, GuardKind::ContactField)) {
            // The box's tab is opened first, because a widget on a hidden page cannot take the
            // focus.
            for (int tab = 0; tab < SSTab1->count(); ++tab) {
                if (SSTab1->widget(tab)->isAncestorOf(widget))
                    SSTab1->setCurrentIndex(tab);
            }
            widget->setFocus(Qt::OtherFocusReason);
            dialogs().message(fieldLabel(field) + QStringLiteral(": ") + refusalNotice(*c, GuardKind::ContactField));
            return false;
        }
    }
    return true;
}

// Adds the boxes as a new last record, or returns false with the table unchanged. It neither
// writes the file nor moves CurrentRecord; confirm does both afterwards, and addAnother does
// neither.
bool frmEdit::appendEntry()
{
    if (!boxesCanBeStored())
        return false;
    ProgramState &st = state();
    // Tested before the count is raised, which is kept in 16 bits.
    if (st.RecordCount >= MaxRecordCount) {
        dialogs().message(QStringLiteral("The address book already holds %1 contacts, the most it can hold. "
                                         "This contact was not added.")
                              .arg(MaxRecordCount));
        return false;
    }
    ContactRecord entry;
    copyBoxesInto(entry);
    entry.setLastModified(currentStamp());
    // Recorded after the last test that can refuse the entry and before the table changes, so a
    // refused entry leaves no undo step.
    recordUndoStep(UndoKind::Add, entry.Name());
    st.RecordCount = std::int16_t(st.RecordCount + 1);
    // Contacts are counted from 1, so the table has one element more than there are contacts:
    // adding a fourth gives RecordCount 4, size 5 and the new contact at index 4.
    st.Records.resize(std::size_t(st.RecordCount) + 1);
    st.Records[std::size_t(st.RecordCount)] = std::move(entry);
    return true;
}

// A refusal returns with the window still open and the entries kept, so the user can correct them
// and press the button again.
void frmEdit::confirm()
{
    const QString caption = Command1->text();
    ProgramState &st = state();
    if (caption == AddCaption) {
        if (!appendEntry())
            return;
        st.CurrentRecord = st.RecordCount;
        finishConfirm(st.CurrentRecord);
    } else if (caption == ChangeCaption) {
        if (!boxesCanBeStored())
            return;
        if (!boundEntry_) {
            dialogs().message(QStringLiteral("No contact was selected when this window was opened, so there is "
                                             "nothing to change."));
            return;
        }
        // Contacts start at row 1, so 0 can stand for "not found".
        int row = 0;
        for (int i = 1; i <= st.RecordCount; ++i) {
            if (st.Records[std::size_t(i)].identity() == *boundEntry_) {
                row = i;
                break;
            }
        }
        if (row == 0) {
            dialogs().message(QStringLiteral("The contact this window was opened for is no longer in the address "
                                             "book (it was deleted, or another file was opened), so nothing was "
                                             "changed."));
            return;
        }
        // The boxes are copied into a copy, so the table still holds the old contact when the undo
        // step is recorded. Starting from the existing record also keeps whatever has no box.
        ContactRecord changed = st.Records[std::size_t(row)];
        copyBoxesInto(changed);
        recordUndoStep(UndoKind::Change, changed.Name());
        ContactRecord &entry = st.Records[std::size_t(row)];
        entry = std::move(changed);
        entry.setLastModified(currentStamp());
        finishConfirm(row);
    }
}

void frmEdit::finishConfirm(int changedRow)
{
    // The write may show a message box, in which events run; this window
    // may be gone by the time it returns.
    const QPointer<frmEdit> self(this);
    // The table is complete by now. The list is refreshed before it is scrolled, because a newly
    // added row is not in it until then. Up to the test of self, nothing here may use a member of
    // this window.
    WriteAddressFile(state().CurrentFilePath);
    RefreshContactList();
    contactListView().scrollToRow(changedRow);
    if (self)
        close();
}

// Stores the contact and keeps the window open for the next one. If the contact is refused, the
// boxes are not cleared.
void frmEdit::addAnother()
{
    if (!appendEntry())
        return;
    // Written by the next write of the table, or at the latest before the
    // table is replaced or the program ends.
    noteUnwrittenEntries();
    clearBoxes();
    SSTab1->setCurrentIndex(0);
    Text1->setFocus(Qt::OtherFocusReason);
}

// The country is emptied as well, so the next contact does not start with the default country of a
// new window.
void frmEdit::clearBoxes()
{
    for (QLineEdit *box : {Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text10, Text11, Text12, Text13})
        box->clear();
    // Goes through setRemarks so that the stored and shown copies are reset along with the box;
    // otherwise remarksForRecord would compare with the previous text.
    setRemarks(QString());
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QString());
}

void frmEdit::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Centred once more when first shown: only now is the frame that the
    // desktop puts around the window part of its size.
    if (!shownOnce_) {
        shownOnce_ = true;
        centreOnScreen(this);
    }
}

void frmEdit::closeEvent(QCloseEvent *event)
{
    // Qt deletes the window only later, when control is back in the event loop. Until then this
    // flag tells the opening functions to create a new window instead of reusing this one.
    closing_ = true;
    QWidget::closeEvent(event);
}

// Selects a box's text when the focus comes in, if focusSelectsAll agrees for that event. The
// event is then passed on, so the box still handles its focus as usual.
bool frmEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && focusSelectsAll(static_cast<QFocusEvent *>(event))) {
        if (watched == Text9)
            Text9->selectAll();
        else if (auto *line = qobject_cast<QLineEdit *>(watched))
            line->selectAll();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oskelo
