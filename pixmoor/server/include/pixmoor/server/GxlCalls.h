// The server's calls into the layered-image library: every call that
// answers a non-zero result raises TollanGXL::Exception with it; handles are
// held by a counted holder, so every path releases them.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "TollanGXL/TollanGXL.h"

namespace TollanGXL {

class Exception : public std::exception {
public:
    explicit Exception(int32_t result) : mResult(result) {}
    int32_t GetResult() const { return mResult; }
    const char* what() const noexcept override { return "layered-image library error"; }

private:
    int32_t mResult;
};

inline void Check(GXLErr result)
{
    if (result != 0)
        throw Exception(result);
}

// One reference to a library object, released when the holder goes.
class Ref {
public:
    Ref() = default;
    explicit Ref(GXLRef r) : mRef(r) {}
    Ref(const Ref& o) : mRef(o.mRef)
    {
        if (mRef)
            GXLRetain(mRef);
    }
    Ref(Ref&& o) noexcept : mRef(std::exchange(o.mRef, nullptr)) {}
    Ref& operator=(Ref o) noexcept
    {
        std::swap(mRef, o.mRef);
        return *this;
    }
    ~Ref()
    {
        if (mRef)
            GXLRelease(mRef);
    }
    GXLRef get() const { return mRef; }
    GXLRef* out()
    {
        *this = Ref();
        return &mRef;
    }
    explicit operator bool() const { return mRef != nullptr; }

private:
    GXLRef mRef = nullptr;
};

} // namespace TollanGXL
