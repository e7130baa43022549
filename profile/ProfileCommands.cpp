#include "profile/ProfileCommands.h"

#include "core/ContactRecord.h"
#include "core/ProgramState.h"
#include "core/StatusAndSound.h"
#include "profile/frmInfo.h"
#include "profile/ProfileFile.h"
#include "profile/ProfileShortcut.h"
#include "widgets/WindowPlacement.h"

namespace oskelo {

namespace {

// Records(CurrentRecord), or an empty contact when CurrentRecord names none
// (0 in an empty book, or a value left beyond the end after the table
// shrank): the profile then shows empty fields instead of failing.
ContactRecord currentOrEmpty()
{
    ProgramState &st = state();
    return st.hasCurrentRecord() ? st.currentRecord() : ContactRecord();
}

} // namespace

void ShowProfile()
{
    // A copy: nothing below lets events run, but the table is not ours.
    const ContactRecord r = currentOrEmpty();
    frmInfo *window = frmInfo::openWindow();
    const bool loading = window == nullptr;
    if (loading)
        window = new frmInfo;
    window->fill(r);
    PlaySoundCue(QStringLiteral("freeman.wav"));

    // A window just loaded is centred as it is first shown; one already open
    // is only brought back.
    if (loading)
        showCentred(window);
    bringToFront(window);
}

void CreateProfileShortcut()
{
    // Every failure is silent, folder by folder, and nothing is shown.
    ProgramState &st = state();
    if (!st.hasCurrentRecord())
        return;
    const ContactRecord &r = st.currentRecord();
    const std::optional<QString> fileName = profileFileName(r.Name());
    if (!fileName)
        return;
    const std::optional<QByteArray> bytes = profileFileBytes(r);
    if (!bytes)
        return;
    for (const QString &folder : profileDesktopFolders())
        writeProfileInto(folder, *fileName, *bytes);
}

} // namespace oskelo
