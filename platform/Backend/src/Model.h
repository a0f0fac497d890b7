// Pieces shared by the media model's objects: the executor face with its
// undo history and data lock, and helpers that make set-actions.
#pragma once

#include <memory>
#include <vector>

#include "BE/Action.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"

namespace BE::detail {

class DataLock : public QDR::ObjectImpl<DataLock, IDataLock> {
public:
    bool Lock(QDR::InterfaceRef<IDataLockClient> client, intptr_t* outToken) override;
    void Unlock(intptr_t token) override;
    bool IsLocked() override;

private:
    std::mutex mMutex;
    intptr_t mNext = 1;
    std::vector<std::pair<intptr_t, QDR::InterfaceRef<IDataLockClient>>> mHolders;
};

class UndoHistory : public QDR::ObjectImpl<UndoHistory, IUndoHistory> {
public:
    // With a lock, undo and redo are refused while it is held.
    explicit UndoHistory(QDR::InterfaceRef<DataLock> lock = {}) : mLock(std::move(lock)) {}

    bool CanUndo() override;
    bool CanRedo() override;
    QDR::Result Undo() override;
    QDR::Result Redo() override;
    uint32_t GetUndoCount() override;
    uint32_t GetRedoCount() override;
    zereviz::UTF16String GetUndoDescription() override;
    void Clear() override;

    // A new step drops what could have been redone.
    void Record(IActionRef action, zereviz::UTF16String description);

private:
    struct Step {
        IActionRef action;
        zereviz::UTF16String description;
    };
    std::mutex mMutex;
    QDR::InterfaceRef<DataLock> mLock;
    std::vector<Step> mUndo, mRedo;
};

// The executor face; the object lists it among its ObjectImpl faces.
class ExecutorFace : public IActionExecutor {
public:
    ExecutorFace();
    QDR::Result ExecuteActionWithProperties(IActionRef action, QDR::InterfaceRef<IPropertyMap> properties) override;
    QDR::Result ExecuteActionWithoutUndo(IActionRef action) override;
    QDR::Result ExecuteAction(IActionRef action, bool notify, bool undoable) override;
    IUndoHistoryRef GetUndoHistory() override;
    QDR::Result Reserved8() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved9() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved10() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved11() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved12() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved13() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved14() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved15() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved16() override { return QDR::kResultNotSupported; }
    QDR::Result Reserved17() override { return QDR::kResultNotSupported; }
    IDataLockRef GetDataLock() override;

protected:
    // Shares another object's history and lock (a track group's segments
    // act for their sequence).
    void ShareExecutor(const ExecutorFace& other)
    {
        mDataLock = other.mDataLock;
        mHistory = other.mHistory;
    }
    QDR::Result Run(IActionRef action, bool undoable, zereviz::UTF16String description);

    QDR::InterfaceRef<DataLock> mDataLock;
    QDR::InterfaceRef<UndoHistory> mHistory;
};

// An action that sets a value through `set`, remembering what `get` gave
// when it was done.
template <class T, class Get, class Set>
IActionRef MakeSetAction(Get get, Set set, T value)
{
    auto old = std::make_shared<T>();
    return CreateFunctionAction(
        [=] {
            *old = get();
            set(value);
            return QDR::kSuccess;
        },
        [=] {
            set(*old);
            return QDR::kSuccess;
        });
}

// The concrete object behind the primary face an ObjectImpl hands to weak
// references.
template <class C, class Primary>
C* FromUnknown(QDR::QDRUnknown* unknown)
{
    return unknown ? static_cast<C*>(static_cast<Primary*>(unknown)) : nullptr;
}

void RegisterMediaClasses();
void UnregisterMediaClasses();

} // namespace BE::detail

#include "BE/Component.h"
namespace BE::detail {
// A parameter of its own (an audio track's volume): `value` at time zero,
// keyframed and automated as component parameters are.
IComponentParamRef CreateParam(int32_t type, zereviz::UTF16String name, ValueHolder value, bool canInterpolate);
// The float value of a parameter made here at `time`, read without
// allocating (renders run on a device's thread); false for other objects
// or another type.
bool ReadFloatAt(IComponentParam* param, qelmediatypes::TickTime time, float& out);

// The components of one track item.
class ComponentChain : public QDR::ObjectImpl<ComponentChain, IComponentChain> {
public:
    IActionRef CreateAddComponentAction(IComponentRef component) override;
    IActionRef CreateRemoveComponentAction(IComponentRef component) override;
    void GetComponents(std::vector<IComponentRef>& out) override;
    uint32_t GetComponentCount() override;

private:
    std::mutex mMutex;
    std::vector<IComponentRef> mComponents;
};
} // namespace BE::detail
