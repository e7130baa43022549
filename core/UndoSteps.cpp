#include "core/UndoSteps.h"

#include "core/ProgramState.h"

#include <utility>
#include <vector>

namespace oskelo {
namespace {

struct UndoStep
{
    QString label; // "delete of Ann Smith"
    // The table before the change. A copy of the records shares their text
    // with the table (QString is shared until written), so a step costs
    // little more than its slots, and a copy is the same entry: an editor
    // bound to a contact finds it again after an undo.
    std::vector<ContactRecord> records;
    std::int16_t recordCount = 0;
    std::int16_t currentRecord = 0;
};

struct UndoHistory
{
    std::vector<UndoStep> steps;
    std::function<void()> changed;

    void notify() const
    {
        if (changed)
            changed();
    }
};

UndoHistory &history()
{
    static UndoHistory h;
    return h;
}

QString kindWord(UndoKind kind)
{
    switch (kind) {
    case UndoKind::Delete:
        return QStringLiteral("delete");
    case UndoKind::Change:
        return QStringLiteral("change");
    case UndoKind::Add:
        return QStringLiteral("add");
    case UndoKind::Merge:
        return QStringLiteral("merge");
    case UndoKind::Import:
        return QStringLiteral("import");
    }
    return {};
}

void swapTable(UndoStep &step)
{
    ProgramState &st = state();
    std::swap(st.Records, step.records);
    std::swap(st.RecordCount, step.recordCount);
    std::swap(st.CurrentRecord, step.currentRecord);
}

} // namespace

void recordUndoStep(UndoKind kind, const QString &what)
{
    const ProgramState &st = state();
    UndoStep step;
    step.label = what.isEmpty() ? kindWord(kind) : kindWord(kind) + QStringLiteral(" of ") + what;
    step.records = st.Records;
    step.recordCount = st.RecordCount;
    step.currentRecord = st.CurrentRecord;
    history().steps.push_back(std::move(step));
    history().notify();
}

bool canUndo()
{
    return !history().steps.empty();
}

QString undoCaption()
{
    const std::vector<UndoStep> &steps = history().steps;
    return steps.empty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + steps.back().label;
}

bool takeBackLastStep(const std::function<bool()> &write)
{
    UndoHistory &h = history();
    if (h.steps.empty())
        return false;
    // The step's table goes in and the table on show into the step, so that
    // a failed write can swap them back.
    swapTable(h.steps.back());
    if (!write()) {
        swapTable(h.steps.back());
        return false;
    }
    h.steps.pop_back();
    h.notify();
    return true;
}

void forgetUndoSteps()
{
    UndoHistory &h = history();
    if (h.steps.empty())
        return;
    h.steps.clear();
    h.notify();
}

void setUndoStepsChanged(std::function<void()> changed)
{
    history().changed = std::move(changed);
}

} // namespace oskelo
