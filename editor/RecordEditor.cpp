#include "RecordEditor.h"

namespace oskelo {

// Placeholders until the editor lands.
void OpenEditorForAdd() {}
void OpenEditorForChange() {}

} // namespace oskelo
