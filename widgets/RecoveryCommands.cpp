/*
 * Opens the one recovery window, found again through a pointer that clears itself on deletion.
 */
#include "widgets/RecoveryCommands.h"

#include "widgets/frmFix.h"

#include <QPointer>

namespace oskelo {

void ShowRecoveryWindow()
{
    static QPointer<frmFix> window;
    if (!window)
        window = new frmFix;
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace oskelo
