// The library's exported functions: the life-cycle calls and one plain
// entry point per member of the command table.
#include <type_traits>

#include "QuickTimeClient.h"

using namespace QuickTimeAPI;

namespace {

// Brings an argument of whatever type into the one 64-bit form that Run takes. Signed values are
// sign-extended and unsigned ones zero-extended, so int32_t -1 stays -1 while uint32_t 0xFFFFFFFF
// becomes 4294967295.
template <class T>
int64_t Widen(T v)
{
    if constexpr (std::is_pointer_v<T>)
        return int64_t(reinterpret_cast<intptr_t>(v));
    else
        return int64_t(v);
}

template <class R>
R Narrow(int64_t v)
{
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(static_cast<intptr_t>(v));
    else
        return static_cast<R>(v);
}

// What a member returns when the server could not be started.
template <class R>
R NotStarted(Kind kind)
{
    // For a value, handle or boolean an error code would pass for a real answer, so these give 0.
    // Status0 and Result0 are not in the list: Run gives 0 for an unread reply of theirs, but a
    // server that did not start still gives kNotStarted.
    const bool zero = kind == Kind::Value || kind == Kind::Handle || kind == Kind::Boolean || kind == Kind::Result00;
    return Narrow<R>(zero ? 0 : kNotStarted);
}

template <class R, class... A>
R Forward(const Command& command, A... a)
{
    if (EnsureServer() != 0)
        return NotStarted<R>(command.kind);
    // Token specs count arguments from 1, so the first one sits in args[0]. The closing 0 keeps
    // the array from being empty for a call without arguments.
    const int64_t args[] = {Widen(a)..., 0};
    return Narrow<R>(gClient->Run(command, args));
}

} // namespace

QTPIPESHIM_EXPORT void QTInitializeBridge(intptr_t readHandle, intptr_t serverOutputEnd, intptr_t serverInputEnd,
                                          intptr_t writeHandle)
{
    // A client already in place is kept, and the new handles are not taken over.
    if (gClient)
        return;
    gClient = new QuickTimeClient;
    gClient->mReadHandle = readHandle;
    gClient->mServerOutputEnd = serverOutputEnd;
    gClient->mServerInputEnd = serverInputEnd;
    gClient->mWriteHandle = writeHandle;
    // Makes the destructor send quit, as for a server that LaunchServer started; the client also
    // closes all four handles.
    gClient->mRunning = true;
}

QTPIPESHIM_EXPORT int16_t QTInitializeQTML() { return 0; }
QTPIPESHIM_EXPORT int16_t QTEnterMovies() __attribute__((alias("QTInitializeQTML")));

QTPIPESHIM_EXPORT void QTTerminateQTML()
{
    // With gClient null again, the next forwarded call starts a new server.
    delete gClient;
    gClient = nullptr;
}
QTPIPESHIM_EXPORT void QTExitMovies() __attribute__((alias("QTTerminateQTML")));

#define QTPIPESHIM_UNPAREN(...) __VA_ARGS__
// The bare row name is the word sent to the server; QT is put before it only in the exported name.
#define QTPIPESHIM_DECLARE(kind, ret, name, params, args, sends, reads, hook)          \
    QTPIPESHIM_EXPORT ret QT##name params                                              \
    {                                                                                  \
        static constexpr Command command{#name, Kind::kind, sends, reads, Hook::hook}; \
        return Forward<ret>(command, QTPIPESHIM_UNPAREN args);                         \
    }
#include "qtpipeshim/QTPipeShimMembers.inc"
#undef QTPIPESHIM_DECLARE

// The members that choose their words or move bytes outside the text.
QTPIPESHIM_EXPORT int32_t QTGetPAR_HSpacing(void* a1)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->GetPARSpacing("GetPAR_HSpacing", a1);
}

QTPIPESHIM_EXPORT int32_t QTGetPAR_VSpacing(void* a1)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->GetPARSpacing("GetPAR_VSpacing", a1);
}

QTPIPESHIM_EXPORT int32_t QTQTFindChildByID(void* a1, int32_t a2, uint32_t a3, int32_t a4, int16_t* a5)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->FindChildByID(a1, a2, a3, a4, a5);
}

QTPIPESHIM_EXPORT uint8_t* QTGetStringFromHandle(void* a1)
{
    return EnsureServer() != 0 ? nullptr : gClient->GetStringFromHandle(a1);
}

QTPIPESHIM_EXPORT int32_t QTCopyPixMapPixels(void* a1, uint32_t a2, void* a3)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->CopyPixMapPixels(a1, a2, a3);
}

QTPIPESHIM_EXPORT int32_t QTMovieExportFromProceduresToDataRef(void* a1, void* a2, uint32_t a3)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->ExportFromProcedures(a1, a2, a3);
}

QTPIPESHIM_EXPORT int16_t QTQTGetAtomDataPtr(void* a1, int32_t a2, int32_t* a3, void* a4)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->GetAtomDataPtr(a1, a2, a3, a4);
}

QTPIPESHIM_EXPORT int16_t QTQTSetAtomData(void* a1, int32_t a2, int32_t a3, void* a4)
{
    return EnsureServer() != 0 ? kNotStarted : gClient->SetAtomData(a1, a2, a3, a4);
}

// Unless null, a5 must point at room for one int32_t; the fourth and sixth arguments are not
// forwarded.
QTPIPESHIM_EXPORT int32_t QTICMImageDescriptionGetProperty(void* a1, uint32_t a2, uint32_t a3, uint32_t, void* a5,
                                                           uint32_t*)
{
    return EnsureServer() != 0 ? kNotStarted
                               : gClient->ImageDescriptionGetProperty(a1, a2, a3, static_cast<int32_t*>(a5));
}
