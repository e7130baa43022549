#pragma once
// What the program and its comms module agree on: the module's file name
// (beside the program file) and the one function it exports, which gives the
// commands it carries out.

#include "comms/CommsCommands.h"

namespace oskelo {

inline constexpr char CommsModuleName[] = "oskelo_comms";
inline constexpr char CommsModuleEntry[] = "oskelo_comms_calls";

struct CommsCalls
{
    void (*showDialer)();
    void (*callCurrentContact)();
    void (*showFingerWindow)();
    void (*showMailComposer)(ComposerFocus focus);
    void (*showSyncWindow)();
};
using GetCommsCalls = const CommsCalls *(*)();

} // namespace oskelo
