/*
 * Stands in for the desktop, the clock and a reluctant file system while a test runs. A test
 * queues its answers first; when the program asks, each dialog method records what was shown, then
 * takes the front answer of its own queue. ProgramFixture hooks itself into the global program
 * state, directory, clock and status wait, and its destructor clears those hooks instead of
 * restoring earlier ones, so two fixtures must not overlap. The guards at the end change limits,
 * capabilities or permission bits in their constructors and undo that in their destructors, so
 * their lifetime marks the stretch of a test they affect.
 */
#include "tests/support/TestSupport.h"

#include "core/ContactRecord.h"
#include "core/UndoSteps.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace oskelo::testing {

ScriptedDialogs::ScriptedDialogs() { installDialogs(this); }
ScriptedDialogs::~ScriptedDialogs() { installDialogs(nullptr); }

void ScriptedDialogs::answerYes(int times)
{
    for (int i = 0; i < times; ++i)
        yesNo_.push_back(true);
}
void ScriptedDialogs::answerNo(int times)
{
    for (int i = 0; i < times; ++i)
        yesNo_.push_back(false);
}
void ScriptedDialogs::answerInput(const QString &text) { inputs_.push_back(text); }
// Paths and filters sit in two queues that must stay the same length, since chooseFile() takes the
// front of both at once.
void ScriptedDialogs::answerFile(const QString &path, const QString &filter)
{
    files_.emplace_back(path);
    filters_.push_back(filter);
}
void ScriptedDialogs::answerFileCancel()
{
    files_.emplace_back(std::nullopt);
    // A cancel still queues an empty filter; without it the next answerFile() path would be paired
    // with the wrong filter.
    filters_.emplace_back();
}
void ScriptedDialogs::answerChoice(int index, std::function<void()> first)
{
    choices_.emplace_back(index, std::move(first));
}
void ScriptedDialogs::onNextMessage(std::function<void()> action) { onMessage_.push_back(std::move(action)); }

QStringList ScriptedDialogs::messages() const
{
    QStringList out;
    for (const Shown &s : shown_) {
        if (s.kind == Shown::Message)
            out << s.text;
    }
    return out;
}

QStringList ScriptedDialogs::questions() const
{
    QStringList out;
    for (const Shown &s : shown_) {
        if (s.kind == Shown::Question)
            out << s.text;
    }
    return out;
}

QStringList ScriptedDialogs::choices() const
{
    QStringList out;
    for (const Shown &s : shown_) {
        if (s.kind == Shown::Choice)
            out << s.text;
    }
    return out;
}

void ScriptedDialogs::clear() { shown_.clear(); }

void ScriptedDialogs::message(const QString &text)
{
    // Recorded before the action runs, so the action already finds this text in messages().
    shown_.append({Shown::Message, text, {}, {}});
    if (!onMessage_.empty()) {
        // The action leaves the queue before it runs. If it opens another message box, that box
        // takes the next action and not this one again.
        auto action = std::move(onMessage_.front());
        onMessage_.pop_front();
        action();
    }
}

bool ScriptedDialogs::askYesNo(const QString &text)
{
    shown_.append({Shown::Question, text, {}, {}});
    if (yesNo_.empty())
        return false;
    const bool answer = yesNo_.front();
    yesNo_.pop_front();
    return answer;
}

int ScriptedDialogs::askChoice(const QString &text, const QStringList &answers)
{
    shown_.append({Shown::Choice, text, {}, {}, answers});
    // Unscripted, the last answer: the one that ends the asking.
    if (choices_.empty())
        return int(answers.size()) - 1;
    // Taken off the queue before `first` runs, so a choice asked from inside `first` gets the
    // following answer. With nothing queued, three answers give index 2 and an empty list gives
    // -1.
    auto [index, first] = std::move(choices_.front());
    choices_.pop_front();
    if (first)
        first();
    return index;
}

QString ScriptedDialogs::inputBox(const QString &prompt, const QString &title, const QString &)
{
    shown_.append({Shown::Input, prompt, title, {}});
    if (inputs_.empty())
        return {};
    QString answer = inputs_.front();
    inputs_.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::chooseFile(const FileRequest &request)
{
    shown_.append({Shown::File, request.title, request.title, request});
    if (files_.empty())
        return std::nullopt;
    const std::optional<QString> answer = files_.front();
    const QString filter = filters_.front();
    files_.pop_front();
    filters_.pop_front();
    // The caller's filter is written only when a file was chosen and the caller passed somewhere
    // to put it; a cancel leaves it untouched.
    if (answer && request.chosenFilter)
        *request.chosenFilter = filter;
    return answer;
}

SoundRecorder::SoundRecorder() { installSoundPlayer(this); }
SoundRecorder::~SoundRecorder() { installSoundPlayer(nullptr); }

QStringList SoundRecorder::files() const
{
    QStringList out;
    for (const Played &p : played_)
        out << p.file;
    return out;
}

// The current directory is read in the initializer list, before the body moves into the temporary
// one, so the destructor can go back to it.
ProgramFixture::ProgramFixture() : previousCurrent_(QDir::currentPath()), now_(QDate(1997, 7, 4), QTime(14, 5))
{
    state() = ProgramState();
    forgetUndoSteps(); // they were steps of the last test's table
    oskelo::testing::setProgramDirectory(dir_.path());
    QDir::setCurrent(dir_.path());
    // The clock reads now_ on each call, so setNow() takes effect at once without installing it
    // again.
    oskelo::testing::setClock([this] { return now_; });
    oskelo::testing::setStatusWait([this](std::chrono::milliseconds length) {
        // Counted before the wait runs, so a wait function that reads statusWaits() sees its own
        // wait included.
        ++statusWaits_;
        if (wait_)
            wait_(length);
        else
            QCoreApplication::processEvents();
    });
    installStatusPanels(nullptr);
    statusPanels().setPanelText(1, QString());
    statusPanels().setPanelText(2, QString());
}

ProgramFixture::~ProgramFixture()
{
    // The wait and clock hooks hold `this` and go first, while now_ and wait_ still exist. The
    // directory is left here too, because dir_ deletes its folder only after this body ends.
    oskelo::testing::setStatusWait({});
    oskelo::testing::setClock({});
    oskelo::testing::setProgramDirectory({});
    QDir::setCurrent(previousCurrent_);
    state() = ProgramState();
    forgetUndoSteps();
}

QString ProgramFixture::path(const QString &name) const { return QDir(dir_.path()).filePath(name); }

void ProgramFixture::writeFile(const QString &name, const QByteArray &bytes) const
{
    QFile f(path(name));
    // A short write counts as a failure and aborts the run, so no test goes on with half a file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path(name)));
}

QByteArray ProgramFixture::readFile(const QString &name) const
{
    QFile f(path(name));
    // A file that cannot be opened and an empty file both give empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void ProgramFixture::setStatusWait(std::function<void(std::chrono::milliseconds)> wait) { wait_ = std::move(wait); }

ContactRecord makeRecord(std::initializer_list<QString> fields)
{
    ContactRecord r;
    int i = 0;
    for (const QString &f : fields) {
        // Surplus values are dropped, which keeps the index inside AllFields.
        if (i >= FieldCount)
            break;
        r.set(AllFields[std::size_t(i++)], f);
    }
    return r;
}

void setTable(const QList<ContactRecord> &records)
{
    ProgramState &st = state();
    // Contacts count from 1, with an empty record in slot 0: three contacts make four entries in
    // Records and a RecordCount of 3.
    st.Records.assign(1, ContactRecord());
    for (const ContactRecord &r : records)
        st.Records.push_back(r);
    st.RecordCount = std::int16_t(records.size());
}

QStringList tableNames()
{
    QStringList out;
    for (int i = 1; i <= state().RecordCount; ++i)
        out << state().Records[std::size_t(i)].Name();
    return out;
}

SheetReadBack readSheet(const QString &path)
{
    SheetReadBack result;
    QProcess p;
    p.start(systemPython(), {QStringLiteral(READ_SHEET_SCRIPT), path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        result.error = QString::fromLocal8Bit(p.readAllStandardError());
        // A reader that never started says nothing on standard error; an
        // empty error must still not pass for a read-back.
        if (result.error.isEmpty())
            result.error = QStringLiteral("the read-back of %1 failed: %2").arg(path, p.errorString());
        return result;
    }
    const QJsonObject doc = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue &row : doc.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        result.rows << cells;
    }
    // A missing count becomes -1, so it cannot pass for 0, which would mean that every cell is
    // text.
    result.nontext = doc.value(QStringLiteral("nontext")).toInt(-1);
    return result;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the soft
    // one again without privileges.
    small.rlim_cur = bytes;
    // Ignored before the limit drops, since the default action of SIGXFSZ ends the process; the
    // destructor lifts the limit before it restores the handler.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_);
}

namespace {

// The capabilities that let root past permission bits.
constexpr unsigned OverrideBits =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool capabilities(__user_cap_data_struct (&data)[2])
{
    // Version 3 splits the capability sets into two 32-bit words, hence the array of two; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

PermissionBitsApply::PermissionBitsApply()
{
    __user_cap_data_struct data[2]{};
    // With none of the override bits in effect there is nothing to drop, and dropped_ stays false
    // so that the destructor does nothing.
    if (!capabilities(data) || !(data[0].effective & OverrideBits))
        return;
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    // The three capabilities are numbers 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies in the
    // first word. The permitted set is left alone, which is what lets the destructor make them
    // effective again.
    data[0].effective &= ~OverrideBits;
    dropped_ = setCapabilities(data);
}

PermissionBitsApply::~PermissionBitsApply()
{
    if (!dropped_)
        return;
    __user_cap_data_struct data[2]{};
    // The current sets are read afresh, so only the effective words are put back.
    if (capabilities(data)) {
        data[0].effective = saved_[0];
        data[1].effective = saved_[1];
        setCapabilities(data);
    }
}

FolderRefusingNewFiles::FolderRefusingNewFiles(const QString &folder) : folder_(folder)
{
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                       | QFileDevice::ExeUser);
    // Dropped after the permissions are changed, because changing them on a folder owned by
    // another user needs CAP_FOWNER. The destructor goes the other way round.
    bits_.emplace();
    QFile probe(QDir(folder_).filePath(QStringLiteral(".probe")));
    // Tries the promise out: if a new file can still be made, it is removed again and reason_ is
    // set for the test to skip on.
    if (probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        probe.close();
        probe.remove();
        reason_ = QStringLiteral("the folder still takes new files: permission bits do not apply to this process "
                                 "and its capabilities cannot be dropped");
    }
}

FolderRefusingNewFiles::~FolderRefusingNewFiles()
{
    bits_.reset();
    // Sets full access for the owner and none for group or others, whatever the folder had before.
    QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                       | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

UnreadableFile::UnreadableFile(const QString &path) : path_(path)
{
    QFile::setPermissions(path_, QFileDevice::WriteOwner | QFileDevice::WriteUser);
    bits_.emplace();
    QFile probe(path_);
    // Existence is checked first, since a missing file also fails to open and would otherwise pass
    // for an unreadable one.
    if (!QFileInfo::exists(path_))
        reason_ = QStringLiteral("the file is not there");
    else if (probe.open(QIODevice::ReadOnly))
        reason_ = QStringLiteral("the file can still be read: permission bits do not apply to this process "
                                 "and its capabilities cannot be dropped");
}

UnreadableFile::~UnreadableFile()
{
    // The capabilities come back first, so that the permissions can be changed even on a file of
    // another owner.
    bits_.reset();
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                     | QFileDevice::WriteUser);
}

} // namespace oskelo::testing
