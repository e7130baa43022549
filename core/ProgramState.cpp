/*
 * Builds the one shared state on the first call to state().
 */
#include "core/ProgramState.h"

namespace oskelo {

ProgramState &state()
{
    static ProgramState instance;
    return instance;
}

} // namespace oskelo
