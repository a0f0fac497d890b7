// The program's side of the window module: finding and opening it.
#include "WindowModule.h"

#include "LazyModule/LazyModule.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace qvthost::window {

const Entries* Module(std::string& error)
{
    // Static like the result, so a call long after a failed open still has the reason to give.
    static std::string failure;
    // The lambda runs on the first call only, and a null result is kept as well: a module that
    // failed to open is not tried again in this process.
    static const Entries* module = []() -> const Entries* {
        std::string folder = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::AppDir().FullPath());
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        void *start = nullptr, *runLoop = nullptr, *quitLoop = nullptr, *runQueue = nullptr;
        if (!lazymodule::Open(folder + kModuleFileName, "the window module",
                              {{"QvtWindowStart", &start},
                               {"QvtWindowRunLoop", &runLoop},
                               {"QvtWindowQuitLoop", &quitLoop},
                               {"QvtWindowRunQueue", &runQueue}},
                              failure))
            return nullptr;
        // Not deleted anywhere here, so callers may keep the pointer until the process ends.
        auto* e = new Entries;
        e->start = reinterpret_cast<QvtWindowStartFunc>(start);
        e->runLoop = reinterpret_cast<QvtWindowLoopFunc>(runLoop);
        e->quitLoop = reinterpret_cast<QvtWindowLoopFunc>(quitLoop);
        e->runQueueWindow = reinterpret_cast<QvtWindowRunQueueFunc>(runQueue);
        return e;
    }();
    // On success the caller's error text is left as it was.
    if (!module)
        error = failure;
    return module;
}

} // namespace qvthost::window
