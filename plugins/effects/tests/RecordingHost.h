// A host for the standard effects' tests that records what an effect asks of
// it: parameters added, formats declared, suites acquired and released,
// interface updates and drawing calls. It lets a test take away any service
// (the text object, a suite) to reach the effects' failure paths.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "sdk/KFEffect.h"
#include "sdk/PFContext.h"

namespace fxtest {

// A world over its own bytes (4-byte pixels, rows top line first).
struct TestWorld {
    std::vector<uint8_t> bytes;
    PF_LayerDef def{};

    // upward: lines run up through memory (negative row bytes), as in the
    // host's worlds over bottom-up frames.
    TestWorld(int32_t width, int32_t height, uint8_t fill = 0, bool upward = false);
    uint8_t* Pixel(int32_t x, int32_t y)
    {
        return static_cast<uint8_t*>(def.data) + ptrdiff_t(y) * def.rowbytes + ptrdiff_t(x) * 4;
    }
};

class RecordingHost {
public:
    explicit RecordingHost(const std::string& plugin);
    ~RecordingHost();

    // The effect's entry with this host's records.
    PF_Err Call(int32_t command, PF_ParamDef** params = nullptr, PF_LayerDef* output = nullptr, void* extra = nullptr);
    // Global set-up then parameter set-up; parameters as added, the input
    // layer first.
    void SetUpEffect();
    PF_ParamDef** Params();

    PF_InData in{};
    PF_OutData out{};

    // What the host offers.
    PF_Err textObjectResult = 0;
    bool newHandleFails = false;
    std::set<std::string> missingSuites;
    bool noBasicSuite = false;
    std::map<const void*, uint32_t> worldFormats; // by world data; 'bgra' otherwise
    PF_LayerDef* backgroundWorld = nullptr;
    int32_t backgroundMode = 0;

    // What the effect did.
    std::vector<PF_ParamDef> added;
    std::vector<PF_CustomUIInfo> registeredUI;
    std::vector<uint32_t> formats;
    int formatClears = 0;
    std::vector<std::pair<int32_t, uint32_t>> backgroundFormats;
    std::vector<std::pair<int32_t, PF_ParamDef>> uiUpdates;
    std::vector<std::string> drawing;
    std::map<std::string, int> acquired, released;
    int textObjectsCreated = 0, textObjectsReleased = 0;
    int32_t lastTextNumber = 0;

    int LiveHandles() const;
    PF_Handle NewHandle(uint64_t size);

    static RecordingHost* Current();

private:
    QDR::ModulePtr mModule;
    PF_EntryFunc mEntry = nullptr;
    PF_UtilityCallbacks mUtils{};
    std::vector<std::unique_ptr<PF_ParamDef>> mParams;
    std::vector<PF_ParamDef*> mParamArray;
};

// A uniform 16.16 point.
inline int32_t Fixed(double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }

uint32_t Code(const char (&s)[5]);

// A field of a packed record by value, so a check never binds a reference
// to an unaligned address.
template <class T>
T Copy(T value)
{
    return value;
}

} // namespace fxtest
