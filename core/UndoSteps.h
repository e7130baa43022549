#pragma once
// Edit > "Undo": the table as it stood before each change the person made
// (a delete, a change, an add, a merge, an import), last first, kept for as
// long as the program runs and the book stays on show. An undo puts the
// table back as it was and writes it to its file once, so that the file
// holds what the window shows, whatever another program wrote to it meanwhile.
//
// A command that changes the table records a step just before it does, once
// it knows the change will go ahead; a command that replaces the table (New,
// a read) forgets every step, since they belong to the book that went.

#include <QString>

#include <functional>

namespace oskelo {

enum class UndoKind { Delete, Change, Add, Merge, Import };

// Remembers the table as it stands now (every slot, the count and
// CurrentRecord), as the step of a `kind` change of `what`: a contact's
// name, or for an import the file's name. The step shows as "Undo delete of
// Ann Smith"; without a name as "Undo delete".
void recordUndoStep(UndoKind kind, const QString &what);

// True while there is a step to take back.
bool canUndo();

// The caption of Edit > "Undo" for the last step ("Undo delete of Ann
// Smith"), or "Undo" when there is none.
QString undoCaption();

// Takes back the last step with `write`, which writes the table to its
// file: the table, its count and CurrentRecord become what they were before
// the step, then `write` runs. When it fails (false), the table is put back
// as it was before and the step is kept to be tried again. Returns whether
// the step was taken back. Edit > "Undo" itself is undoLastStep
// (core/Undo.h), which writes through the address file.
bool takeBackLastStep(const std::function<bool()> &write);

// The table was replaced: no step applies to the new one.
void forgetUndoSteps();

// Called after every change of the steps (recorded, taken back, forgotten),
// so that a menu item can follow; nullptr for none.
void setUndoStepsChanged(std::function<void()> changed);

} // namespace oskelo
