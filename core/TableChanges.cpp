/*
 * Announces table rebuilds through one shared object, raising the count before signalling.
 */
#include "core/TableChanges.h"

namespace oskelo {

TableChanges &TableChanges::instance()
{
    static TableChanges changes;
    return changes;
}

void TableChanges::noteShown()
{
    ++generation_;
    Q_EMIT shown();
}

} // namespace oskelo
