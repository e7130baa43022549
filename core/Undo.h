#pragma once
// Edit > "Undo": the last step of core/UndoSteps.h taken back and written to
// the address file.

namespace oskelo {

// Takes back the last step: the table, its count and CurrentRecord become
// what they were before it, the table is written to CurrentFilePath, and
// the list is rebuilt with row CurrentRecord in view. When the write fails,
// the failure is shown as every failed save shows it, the table stays as
// it was before the undo and the step is kept to be tried again. Returns
// whether the step was taken back.
bool undoLastStep();

} // namespace oskelo
