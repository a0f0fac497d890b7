// Function actions, compound actions, the undo history, data locks, the
// executor face of model objects and the application's executor.
#include <algorithm>
#include <mutex>

#include "BE/Action.h"
#include "Model.h"
#include "QDR/ClassFactory.h"

namespace BE {
namespace {

// Runs changes as action objects and keeps the undoable ones that succeed on an undo and a redo
// stack. A caller wraps an apply and a revert function, or groups actions into a compound, and
// hands the result to ExecutorFace or Executor. Both run Do under the Backend's lock and record
// the action only when its result is zero or more. Undo and Redo on UndoHistory then move a step
// from one stack to the other, running it in between. The Backend's lock is taken before the
// history's mutex. While a DataLock has a holder, ExecutorFace and its history refuse with
// kResultDataLocked.
class FunctionAction : public QDR::ObjectImpl<FunctionAction, IAction> {
public:
    FunctionAction(std::function<QDR::Result()> apply, std::function<QDR::Result()> revert)
        : mApply(std::move(apply)), mRevert(std::move(revert))
    {
    }

    QDR::Result Do() override
    {
        if (mDone)
            return kResultActionFailed; // done twice would lose the state it replaced
        // mDone changes only on success, so an apply that failed can be tried again but cannot be
        // undone.
        const QDR::Result r = Run(mApply);
        if (r >= 0)
            mDone = true;
        return r;
    }
    QDR::Result Undo() override
    {
        if (!mDone)
            return kResultActionNotDone;
        const QDR::Result r = Run(mRevert);
        if (r >= 0)
            mDone = false;
        return r;
    }
    QDR::Result Redo() override { return Do(); }

private:
    // An object the action changes may be gone (its history outlived it):
    // that is a failed action, not an exception out of undo.
    static QDR::Result Run(const std::function<QDR::Result()>& f)
    {
        // An empty function counts as success, so an action may have nothing to revert.
        if (!f)
            return QDR::kSuccess;
        try {
            return f();
        } catch (const QDR::Exception&) {
            return kResultActionFailed;
        }
    }

    std::function<QDR::Result()> mApply, mRevert;
    bool mDone = false;
};

// Runs its parts in the order they were added and undoes them in reverse, so that each part's Undo
// finds the state its Do left.
class CompoundAction : public QDR::ObjectImpl<CompoundAction, ICompoundAction, IAction> {
public:
    void AddAction(IActionRef action) override
    {
        // An empty reference is dropped here, so the loops below can call each part without a
        // check.
        if (action)
            mActions.push_back(std::move(action));
    }
    bool IsEmpty() override { return mActions.empty(); }
    uint32_t GetActionCount() override { return uint32_t(mActions.size()); }

    // All or nothing: a failing part undoes the parts before it.
    QDR::Result Do() override
    {
        for (size_t i = 0; i < mActions.size(); ++i) {
            // After a first full success the parts are replayed with Redo; mDone stays set through
            // Undo for this.
            const QDR::Result r = mDone ? mActions[i]->Redo() : mActions[i]->Do();
            if (r < 0) {
                // The test comes before the decrement, so the failed part itself is skipped: if
                // part 2 fails, parts 1 and 0 are undone, in that order. The results of these
                // undos are dropped and the caller gets the first failure.
                while (i-- > 0)
                    mActions[i]->Undo();
                return r;
            }
        }
        mDone = true;
        return QDR::kSuccess;
    }
    QDR::Result Undo() override
    {
        for (size_t i = mActions.size(); i-- > 0;) {
            const QDR::Result r = mActions[i]->Undo();
            if (r < 0) {
                // The parts after i are already undone, so redoing them from i + 1 upwards brings
                // the done state back. With four parts and a failure at 1, parts 2 and 3 are
                // redone.
                for (size_t j = i + 1; j < mActions.size(); ++j)
                    mActions[j]->Redo();
                return r;
            }
        }
        return QDR::kSuccess;
    }
    QDR::Result Redo() override { return Do(); }

private:
    std::vector<IActionRef> mActions;
    bool mDone = false;
};

zereviz::UTF16String DescriptionOf(const QDR::InterfaceRef<IPropertyMap>& properties)
{
    SerializeableValue<zereviz::UTF16String> text;
    if (properties) {
        properties->PrepareForRead();
        properties->GetValue(kActionPropertyDescription, text);
    }
    return text.GetValue();
}

// The application's executor: one history for everything it runs.
class Executor : public QDR::ObjectImpl<Executor, IExecutor, IUndoHistory> {
public:
    QDR::Result Execute(IActionRef action, QDR::InterfaceRef<IPropertyMap> properties) override
    {
        if (!action)
            return QDR::kResultInvalidArgument;
        // Held across both Do and Record, so that the order of the history matches the order in
        // which the changes were made.
        QDR::CriticalSectionLock backend(GetBackendLock());
        const QDR::Result r = action->Do();
        if (r >= 0)
            mHistory->Record(action, DescriptionOf(properties));
        return r;
    }
    QDR::Result ExecuteWithoutUndo(IActionRef action, bool, void* reserved) override
    {
        if (!action || reserved)
            return QDR::kResultInvalidArgument;
        QDR::CriticalSectionLock backend(GetBackendLock());
        return action->Do();
    }
    bool CanUndo() override { return mHistory->CanUndo(); }
    bool CanRedo() override { return mHistory->CanRedo(); }
    QDR::Result Undo() override { return mHistory->Undo(); }
    QDR::Result Redo() override { return mHistory->Redo(); }
    uint32_t GetUndoCount() override { return mHistory->GetUndoCount(); }
    uint32_t GetRedoCount() override { return mHistory->GetRedoCount(); }
    zereviz::UTF16String GetUndoDescription() override { return mHistory->GetUndoDescription(); }
    void Clear() override { mHistory->Clear(); }

private:
    QDR::InterfaceRef<detail::UndoHistory> mHistory = QDR::MakeObject<detail::UndoHistory>();
};

} // namespace

ICompoundActionRef CreateCompoundAction()
{
    return ICompoundActionRef(static_cast<ICompoundAction*>(new CompoundAction));
}

IActionRef CreateFunctionAction(std::function<QDR::Result()> apply, std::function<QDR::Result()> revert)
{
    return IActionRef(new FunctionAction(std::move(apply), std::move(revert)));
}

namespace detail {

// Adds a holder even when there are others: the lock is shared, and IsLocked stays true until each
// holder's token has been given to Unlock. The token comes from a counter that goes up with each
// call, which keeps a spent token from matching a later holder.
bool DataLock::Lock(QDR::InterfaceRef<IDataLockClient> client, intptr_t* outToken)
{
    if (!outToken)
        return false;
    std::lock_guard lock(mMutex);
    *outToken = mNext++;
    mHolders.emplace_back(*outToken, std::move(client));
    return true;
}

void DataLock::Unlock(intptr_t token)
{
    std::lock_guard lock(mMutex);
    auto it = std::find_if(mHolders.begin(), mHolders.end(), [&](const auto& h) { return h.first == token; });
    if (it != mHolders.end())
        mHolders.erase(it); // an unknown or spent token unlocks nothing
}

bool DataLock::IsLocked()
{
    std::lock_guard lock(mMutex);
    return !mHolders.empty();
}

bool UndoHistory::CanUndo()
{
    std::lock_guard lock(mMutex);
    return !mUndo.empty();
}
bool UndoHistory::CanRedo()
{
    std::lock_guard lock(mMutex);
    return !mRedo.empty();
}

QDR::Result UndoHistory::Undo()
{
    QDR::CriticalSectionLock backend(GetBackendLock());
    if (mLock && mLock->IsLocked())
        return kResultDataLocked;
    Step step;
    {
        std::lock_guard lock(mMutex);
        if (mUndo.empty())
            return kResultNothingToUndo;
        // The step leaves the stack before it runs and goes back onto the same stack if it fails,
        // so the caller may try the undo again.
        step = mUndo.back();
        mUndo.pop_back();
    }
    // The action runs outside the history's lock: it may reach other
    // objects that record into this history.
    const QDR::Result r = step.action->Undo();
    std::lock_guard lock(mMutex);
    (r < 0 ? mUndo : mRedo).push_back(std::move(step));
    return r;
}

// The same path as Undo with the stacks exchanged: a step whose redo fails stays redoable.
QDR::Result UndoHistory::Redo()
{
    QDR::CriticalSectionLock backend(GetBackendLock());
    if (mLock && mLock->IsLocked())
        return kResultDataLocked;
    Step step;
    {
        std::lock_guard lock(mMutex);
        if (mRedo.empty())
            return kResultNothingToRedo;
        step = mRedo.back();
        mRedo.pop_back();
    }
    const QDR::Result r = step.action->Redo();
    std::lock_guard lock(mMutex);
    (r < 0 ? mRedo : mUndo).push_back(std::move(step));
    return r;
}

uint32_t UndoHistory::GetUndoCount()
{
    std::lock_guard lock(mMutex);
    return uint32_t(mUndo.size());
}
uint32_t UndoHistory::GetRedoCount()
{
    std::lock_guard lock(mMutex);
    return uint32_t(mRedo.size());
}
zereviz::UTF16String UndoHistory::GetUndoDescription()
{
    std::lock_guard lock(mMutex);
    return mUndo.empty() ? zereviz::UTF16String() : mUndo.back().description;
}
void UndoHistory::Clear()
{
    std::lock_guard lock(mMutex);
    mUndo.clear();
    mRedo.clear();
}
void UndoHistory::Record(IActionRef action, zereviz::UTF16String description)
{
    std::lock_guard lock(mMutex);
    mUndo.push_back(Step{std::move(action), std::move(description)});
    // A new change starts from the current state, so steps undone earlier can no longer be
    // replayed on top of it.
    mRedo.clear();
}

// The history shares the data lock that Run tests, so the same holders that stop new actions also
// stop undo and redo.
ExecutorFace::ExecutorFace() : mDataLock(QDR::MakeObject<DataLock>()), mHistory(QDR::MakeObject<UndoHistory>(mDataLock))
{
}

QDR::Result ExecutorFace::Run(IActionRef action, bool undoable, zereviz::UTF16String description)
{
    if (!action)
        return QDR::kResultInvalidArgument;
    // Changes to the model are made one at a time, under the Backend's lock.
    QDR::CriticalSectionLock backend(GetBackendLock());
    if (mDataLock->IsLocked())
        return kResultDataLocked;
    // A failed action leaves no step behind. Recording moves the reference away, so action must
    // not be used after that.
    const QDR::Result r = action->Do();
    if (r >= 0 && undoable)
        mHistory->Record(std::move(action), std::move(description));
    return r;
}

QDR::Result ExecutorFace::ExecuteActionWithProperties(IActionRef action, QDR::InterfaceRef<IPropertyMap> properties)
{
    return Run(std::move(action), true, DescriptionOf(properties));
}
QDR::Result ExecutorFace::ExecuteActionWithoutUndo(IActionRef action) { return Run(std::move(action), false, {}); }
QDR::Result ExecutorFace::ExecuteAction(IActionRef action, bool, bool undoable)
{
    return Run(std::move(action), undoable, {});
}
IUndoHistoryRef ExecutorFace::GetUndoHistory() { return IUndoHistoryRef(mHistory.Get_NoThrow()); }
IDataLockRef ExecutorFace::GetDataLock() { return IDataLockRef(mDataLock.Get_NoThrow()); }

void CreateCompoundActionInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    // CompoundAction implements two interfaces, so the cast names the one through which the
    // QDRUnknown reference is made.
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<ICompoundAction*>(new CompoundAction));
}
void CreateExecutorInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IExecutor*>(new Executor));
}

} // namespace detail
} // namespace BE
