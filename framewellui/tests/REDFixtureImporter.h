// A stand-in RED importer, built against the public header only: known
// records, a preset folder of its own, and a render function that fills a
// frame with a known pattern, writes a timecode text per frame and records
// every call.
#pragma once

#include <cstring>
#include <string>
#include <vector>
#include <utility>

#include "framewellui/REDImporterSetupDialogDataExchange.h"

namespace frwtest {

// One logged call to Render. The settings and rowBytesOut pointers are kept as passed, not what
// they point to, so a test can compare them for identity, but reading through them later shows the
// present contents, or nothing valid once the caller's variable is gone.
struct RenderCall {
    int64_t frameIndex;
    Frw::UI::REDRenderRect rect;
    Frw::UI::REDSettingsRecord* settings;
    zereviz::UTF16String clipText;
    int32_t leadingWord;
    int32_t timecodeMode;
    int32_t* rowBytesOut;
};

// The render callback is a plain static function with no context argument, so it finds its fixture
// through sCurrent. With two fixtures alive, the one built last receives the calls.
class REDFixtureImporter final : public Frw::UI::IREDImporterSetupDialogDataExchange {
public:
    REDFixtureImporter()
    {
        using namespace Frw::UI;
        options.kelvin = {2000, 10000, 0};
        options.tint = {-100, 100, 0};
        options.exposure = {-7, 7, 0};
        options.gain = {0, 10, 0};
        options.saturation = {0, 4, 0};
        options.contrast = {-1, 1, 0};
        options.brightness = {-10, 10, 0};
        options.highlight = {0, 1, 0};
        // Must equal the number of entries in isos, because the copy below takes its length from
        // the array and not from this count.
        options.isoCount = 4;
        const int32_t isos[] = {320, 400, 800, 1600};
        std::memcpy(options.isoValues, isos, sizeof isos);
        options.gammaCurveCount = 2;
        std::strcpy(options.gammaCurveNames[0], "REDgamma");
        std::strcpy(options.gammaCurveNames[1], "Linear");
        options.colorSpaceCount = 2;
        std::strcpy(options.colorSpaceNames[0], "REDcolor");
        std::strcpy(options.colorSpaceNames[1], "Rec 709");

        // The two blocks differ in kelvin, ISO and curve word, so a test can tell from any of
        // these which one was copied. Tint and saturation are the same in both.
        asShot = Block(5600, 800, 7);
        defaults = Block(6500, 320, 9);
        // Needs asShot filled in first, since the current settings start as a copy of it.
        SetRecord(asShot, u"As Shot");
        settings.timecodeMode = 0;

        clip.leadingWord = 77;
        std::strcpy(clip.clipText, "A001_C002.R3D");
        clip.width = 64;
        clip.height = 32;
        clip.frameCount = 100;
        mRenderPreviewFrame = &Render;
        sCurrent = this;
    }
    ~REDFixtureImporter() override
    {
        // A fixture that outlives the construction of a newer one must not clear the newer one's
        // registration, hence the check.
        if (sCurrent == this)
            sCurrent = nullptr;
    }

    // Fields not named here stay zero. Every word of the curve gets the same value, so a partly
    // copied curve shows up at once.
    static Frw::UI::REDSettingsBlock Block(float kelvin, int32_t iso, uint32_t curveWord)
    {
        Frw::UI::REDSettingsBlock b{};
        b.adjustments.kelvin = kelvin;
        b.adjustments.tint = 1.5f;
        b.adjustments.saturation = 1;
        b.iso = iso;
        for (uint32_t& w : b.userCurve)
            w = curveWord;
        return b;
    }
    // Replaces the block and the name together. The name must be shorter than stateName, because
    // nothing here checks its length.
    void SetRecord(const Frw::UI::REDSettingsBlock& block, const zereviz::UTF16String& name)
    {
        std::memcpy(&settings.block, &block, sizeof block);
        // Clearing the whole field first supplies the terminator and removes the tail of a longer
        // earlier name. For "As Shot" the next line copies 14 bytes, and the zero after them comes
        // from here.
        std::memset(settings.stateName, 0, sizeof settings.stateName);
        std::memcpy(settings.stateName, name.data(), name.size() * 2);
    }
    zereviz::UTF16String StateName() const
    {
        // Takes 64 units from stateName and ends the string at the first zero, so a zero has to
        // lie among them.
        char16_t units[64];
        std::memcpy(units, settings.stateName, sizeof units);
        return zereviz::UTF16String(units);
    }

    // The frame for a request: every row of one colour, row r of red r.
    static Frw::UI::REDFrame** Render(int64_t frameIndex, Frw::UI::REDRenderRect rect,
                                      Frw::UI::REDSettingsRecord* settings, zereviz::UTF16String clipText,
                                      int32_t leadingWord, int32_t timecodeMode, int32_t* outRowBytes,
                                      char* outTimecode)
    {
        // Null when no fixture is alive, so a render request must not outlast the fixture.
        REDFixtureImporter* self = sCurrent;
        // Logged before any other work, so a call that ends up returning null is recorded too. The
        // text is moved into the record and must not be used further down.
        self->calls.push_back(
            {frameIndex, rect, settings, std::move(clipText), leadingWord, timecodeMode, outRowBytes});
        // Four bytes per pixel and no padding: a width of 64 gives 256.
        const int32_t rowBytes = rect.width * 4;
        // May reallocate, so a pixel pointer from an earlier call is not valid after this one.
        self->pixels.assign(size_t(rowBytes) * size_t(rect.height), 0);
        for (int32_t r = 0; r < rect.height; ++r)
            for (int32_t x = 0; x < rect.width; ++x) {
                // In a frame 64 wide, pixel 3 of row 2 starts at 2 * 256 + 3 * 4 = 524.
                uint8_t* p = &self->pixels[size_t(r) * size_t(rowBytes) + size_t(x) * 4];
                // Blue runs against red, and the two add up to 255 in each row. Both wrap after
                // 256 rows: row 300 has red 44 and blue 211.
                p[0] = uint8_t(255 - r); // B
                p[1] = 0;
                p[2] = uint8_t(r); // R
                p[3] = 255;
            }
        *outRowBytes = rowBytes;
        // With emptyTimecode set the caller's buffer is left untouched, not cleared. Otherwise it
        // must hold 256 bytes; frame 12 in mode 1 gives "TC 12 mode 1".
        if (!self->emptyTimecode)
            std::snprintf(outTimecode, 256, "TC %lld mode %d", static_cast<long long>(frameIndex), timecodeMode);
        // Set again on each call because the vector's storage may have moved.
        self->frame.pixels = self->pixels.data();
        self->framePointer = &self->frame;
        // The result points into the fixture itself, so the caller must not free it. Row bytes and
        // timecode have been written by now even when null is returned.
        return self->returnNull ? nullptr : &self->framePointer;
    }

    // Counts only and deletes nothing at zero; whoever declared the fixture owns it.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        *out = nullptr;
        // Both ids yield the same pointer and add a reference that the caller has to release. For
        // other ids the output stays null.
        if (iid == kIID || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<IREDImporterSetupDialogDataExchange*>(this);
            AddRef();
            return QDR::kSuccess;
        }
        return QDR::Result(0x80004002);
    }
    void SetCancelled(bool c) override { cancelled.push_back(c); }
    // The unused slots share one counter, so a test can see that some slot was called but not
    // which.
    void Unused5() override { unusedCalls++; }
    void Unused6() override { unusedCalls++; }
    Frw::UI::REDOptionsRecord* GetOptions() override { return &options; }
    void Unused8() override { unusedCalls++; }
    // Hands out the fixture's own record, so whatever is written through the pointer can be read
    // back from settings.
    Frw::UI::REDSettingsRecord* GetSettings() override { return &settings; }
    void Unused10() override { unusedCalls++; }
    const Frw::UI::REDSettingsBlock* GetDefaultSettings() override { return &defaults; }
    void Unused12() override { unusedCalls++; }
    const Frw::UI::REDSettingsBlock* GetAsShotSettings() override { return &asShot; }
    zereviz::UTF16String GetPresetFolder() override { return presetFolder; }
    void Unused15() override { unusedCalls++; }
    void Unused16() override { unusedCalls++; }
    bool IsBitDepthSelectable() override { return bitDepthSelectable; }
    void Unused18() override { unusedCalls++; }
    const Frw::UI::REDClipInfo* GetClipInfo() override { return &clip; }

    Frw::UI::REDOptionsRecord options{};
    Frw::UI::REDSettingsRecord settings{};
    Frw::UI::REDSettingsBlock asShot{}, defaults{};
    Frw::UI::REDClipInfo clip{};
    zereviz::UTF16String presetFolder;
    bool bitDepthSelectable = true;
    bool emptyTimecode = false;
    bool returnNull = false;
    // Each value passed to SetCancelled, in order, so repeated calls can be told from a single
    // one.
    std::vector<bool> cancelled;
    std::vector<RenderCall> calls;
    std::vector<uint8_t> pixels;
    Frw::UI::REDFrame frame{};
    Frw::UI::REDFrame* framePointer = nullptr;
    int unusedCalls = 0;
    uint32_t count = 1;

    // Inline, so the header can be included in several source files and they still share one
    // pointer.
    static inline REDFixtureImporter* sCurrent = nullptr;
};

} // namespace frwtest
