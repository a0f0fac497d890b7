// Actions: every change to the media model is an action made by the object
// it changes, run through an executor that records it for undo. Compound
// actions run their parts in order as one step.
#pragma once

#include <cstdint>
#include <functional>

#include "BE/Backend.h"

namespace BE {

// Results of actions and executors.
inline constexpr QDR::Result kResultActionFailed = int32_t(0xA0110201); // the change could not be made
inline constexpr QDR::Result kResultNothingToUndo = int32_t(0xA0110202);
inline constexpr QDR::Result kResultNothingToRedo = int32_t(0xA0110203);
inline constexpr QDR::Result kResultDataLocked = int32_t(0xA0110204);    // an export holds the data lock
inline constexpr QDR::Result kResultActionNotDone = int32_t(0xA0110205); // undo of an action never done

// Property keys that name an undoable step.
inline const Key kActionPropertyID{"MZ.ActionID"};
inline const Key kActionPropertyDescription{"MZ.Description"};

// One change. Do applies it and remembers what it replaced; Undo puts that
// back; Redo applies it again. An action that failed changes nothing.
class IAction : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IAction;
    virtual QDR::Result Do() = 0;   // 4
    virtual QDR::Result Undo() = 0; // 5
    virtual QDR::Result Redo() = 0; // 6
};
using IActionRef = QDR::InterfaceRef<IAction>;

// Actions run in the order added; when one fails, those already done are
// undone in reverse order and the failure is the result. Empty references
// added are skipped.
class ICompoundAction : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ICompoundAction;
    virtual void AddAction(IActionRef action) = 0; // 4
    virtual bool IsEmpty() = 0;                    // 5
    virtual uint32_t GetActionCount() = 0;         // 6
};
using ICompoundActionRef = QDR::InterfaceRef<ICompoundAction>;

// A compound action, made without the class factory.
ICompoundActionRef CreateCompoundAction();

// An action over two functions, for objects that make their own actions:
// `apply` runs on Do and Redo, `revert` on Undo.
IActionRef CreateFunctionAction(std::function<QDR::Result()> apply, std::function<QDR::Result()> revert);

// Undo and redo of the steps an executor recorded.
class IUndoHistory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IUndoHistory;
    virtual bool CanUndo() = 0;          // 4
    virtual bool CanRedo() = 0;          // 5
    virtual QDR::Result Undo() = 0;      // 6
    virtual QDR::Result Redo() = 0;      // 7
    virtual uint32_t GetUndoCount() = 0; // 8
    virtual uint32_t GetRedoCount() = 0; // 9
    // The description ("MZ.Description") of the step Undo would take back.
    virtual zereviz::UTF16String GetUndoDescription() = 0; // 10
    virtual void Clear() = 0;                              // 11
};
using IUndoHistoryRef = QDR::InterfaceRef<IUndoHistory>;

// Told when the lock it holds is taken from it; nothing takes locks away in
// this model, so it is never called here.
class IDataLockClient : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDataLockClient;
    virtual void DataLockRevoked() = 0; // 4
};

// Keeps the data of a sequence (or clip) still while an export reads it:
// while any lock is held, the object's executor refuses changes with
// kResultDataLocked. Locks count; each token unlocks once.
class IDataLock : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IDataLock;
    virtual bool Lock(QDR::InterfaceRef<IDataLockClient> client, intptr_t* outToken) = 0; // 4
    virtual void Unlock(intptr_t token) = 0;                                              // 5
    virtual bool IsLocked() = 0;                                                          // 6
};
using IDataLockRef = QDR::InterfaceRef<IDataLock>;

// The executor of one object (a sequence, a selection, a clip, the segments
// of a track group). Slot 18 hands out the data lock of the object; the
// slots between are kept so that the numbering callers use holds.
class IActionExecutor : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IActionExecutor;
    // An undoable step described by the properties "MZ.ActionID" and
    // "MZ.Description" (or any other keys the caller chose).
    virtual QDR::Result ExecuteActionWithProperties(IActionRef action,
                                                    QDR::InterfaceRef<IPropertyMap> properties) = 0; // 4
    virtual QDR::Result ExecuteActionWithoutUndo(IActionRef action) = 0;                             // 5
    // Runs the action; with `undoable` it is recorded as one step of the
    // history. `notify` is accepted for callers that pass it.
    virtual QDR::Result ExecuteAction(IActionRef action, bool notify = false, bool undoable = true) = 0; // 6
    virtual IUndoHistoryRef GetUndoHistory() = 0;                                                        // 7
    virtual QDR::Result Reserved8() = 0;
    virtual QDR::Result Reserved9() = 0;
    virtual QDR::Result Reserved10() = 0;
    virtual QDR::Result Reserved11() = 0;
    virtual QDR::Result Reserved12() = 0;
    virtual QDR::Result Reserved13() = 0;
    virtual QDR::Result Reserved14() = 0;
    virtual QDR::Result Reserved15() = 0;
    virtual QDR::Result Reserved16() = 0;
    virtual QDR::Result Reserved17() = 0;
    virtual IDataLockRef GetDataLock() = 0; // 18
};
using IActionExecutorRef = QDR::InterfaceRef<IActionExecutor>;

// The application's executor, handed to the media layer: undoable steps
// named by their properties, and changes made without undo. Made by
// kExecutorClassID; it also answers IUndoHistory.
class IExecutor : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExecutor;
    virtual QDR::Result Execute(IActionRef action, QDR::InterfaceRef<IPropertyMap> properties) = 0; // 4
    // `flag` is accepted for callers that pass it; `reserved` must be null.
    virtual QDR::Result ExecuteWithoutUndo(IActionRef action, bool flag, void* reserved) = 0; // 5
};
using IExecutorRef = QDR::InterfaceRef<IExecutor>;

} // namespace BE
