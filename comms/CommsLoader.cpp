// The program's commands of CommsCommands.h: the communication tools, with
// Qt Network, Qt Serial Port and the libraries under them, are a module beside
// the program file that the first of these commands loads, so that none of
// it is loaded at every start. The module uses the program's own state and
// shared code, which the program exports to it.

#include "comms/CommsCommands.h"

#include "comms/CommsModule.h"
#include "syncwindow/SyncCommands.h"
#include "core/Platform.h"
#include "core/ProgramFolders.h"


namespace oskelo {
namespace {

// Loaded once and kept to the end of the process: its windows live on.
// Every symbol is resolved at the load, so that a module that does not fit
// this program is refused there rather than failing in the middle of a
// command.
const CommsCalls *commsCalls()
{
    static const CommsCalls *const calls = []() -> const CommsCalls * {
        const auto get = reinterpret_cast<GetCommsCalls>(moduleEntry(CommsModuleName, CommsModuleEntry, true));
        return get ? get() : nullptr;
    }();
    if (!calls)
        dialogs().message(QStringLiteral("The mail, finger, dialer and sync windows could not be opened: the "
                                         "module %1 beside the program could not be loaded.")
                              .arg(QLatin1String(CommsModuleName)));
    return calls;
}

} // namespace

void ShowDialer()
{
    if (const CommsCalls *calls = commsCalls())
        calls->showDialer();
}

void CallCurrentContact()
{
    if (const CommsCalls *calls = commsCalls())
        calls->callCurrentContact();
}

void ShowFingerWindow()
{
    if (const CommsCalls *calls = commsCalls())
        calls->showFingerWindow();
}

void ShowMailComposer(ComposerFocus focus)
{
    if (const CommsCalls *calls = commsCalls())
        calls->showMailComposer(focus);
}

void ShowSyncWindow()
{
    if (const CommsCalls *calls = commsCalls())
        calls->showSyncWindow();
}

} // namespace oskelo
