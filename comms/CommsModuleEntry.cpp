// The entry point that the program looks up when it loads this module on the
// first mail, finger, dialer or sync command.

#include "comms/CommsModule.h"
#include "comms/CommsWindows.h"
#include "syncwindow/SyncWindows.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const oskelo::CommsCalls *oskelo_comms_calls()
{
    static const oskelo::CommsCalls calls{&oskelo::comms::ShowDialer, &oskelo::comms::CallCurrentContact,
                                          &oskelo::comms::ShowFingerWindow, &oskelo::comms::ShowMailComposer,
                                          &oskelo::syncwindow::ShowSyncWindow};
    return &calls;
}
