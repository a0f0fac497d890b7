// No exception crosses into plug-in code: every host callback, utility slot
// and coordinate callback catches at its own boundary, answers 512 and
// records the exception on the thread's current entry call, which hands it
// to the loader's filter once the plug-in has returned.
#pragma once

#include <exception>
#include <utility>

#include "sdk/KFEffect.h"

namespace Zq {

// Keeps the first exception caught on this thread while an entry call runs
// (outside one it is dropped).
void RecordCallbackException(std::exception_ptr e);

// The entry call's side: installed for the length of one plug-in call.
class EntryCallScope {
public:
    EntryCallScope();
    ~EntryCallScope();
    EntryCallScope(const EntryCallScope&) = delete;
    EntryCallScope& operator=(const EntryCallScope&) = delete;
    std::exception_ptr TakeCaught() { return std::exchange(mCaught, nullptr); }

private:
    friend void RecordCallbackException(std::exception_ptr e);
    EntryCallScope* mPrevious;
    std::exception_ptr mCaught;
};

template <class F>
PF_Err GuardCallback(F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        RecordCallbackException(std::current_exception());
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

template <class T, class F>
T GuardCallbackValue(T onFailure, F&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        RecordCallbackException(std::current_exception());
        return onFailure;
    }
}

} // namespace Zq
