// The RED importer's interface as a separately built importer sees it.
#include "framewellui/REDImporterSetupDialogDataExchange.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Frw::UI;

namespace {

class Importer final : public IREDImporterSetupDialogDataExchange {
public:
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QDR::Result QueryInterface(const QDR::IID&, void**) override { return QDR::kSuccess; }
    void SetCancelled(bool) override {}
    void Unused5() override {}
    void Unused6() override {}
    REDOptionsRecord* GetOptions() override { return nullptr; }
    void Unused8() override {}
    REDSettingsRecord* GetSettings() override { return nullptr; }
    void Unused10() override {}
    const REDSettingsBlock* GetDefaultSettings() override { return nullptr; }
    void Unused12() override {}
    const REDSettingsBlock* GetAsShotSettings() override { return nullptr; }
    zereviz::UTF16String GetPresetFolder() override { return {}; }
    void Unused15() override {}
    void Unused16() override {}
    bool IsBitDepthSelectable() override { return false; }
    void Unused18() override {}
    const REDClipInfo* GetClipInfo() override { return nullptr; }
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the render function's type takes the text by value.
REDFrame** NoFrame(int64_t, REDRenderRect, REDSettingsRecord*, zereviz::UTF16String, int32_t, int32_t, int32_t*, char*)
{
    return nullptr;
}

} // namespace

// The importer stores its render function in the word after its table
// pointer, where the dialog looks for it.
TEST(REDDataExchange, TheRenderFunctionFollowsTheTablePointer)
{
    Importer importer;
    importer.mRenderPreviewFrame = &NoFrame;
    void* words[2];
    // The object's first two words as bytes: its layout is what is tested.
    const void* table = static_cast<IREDImporterSetupDialogDataExchange*>(&importer);
    std::memcpy(words, table, sizeof words);
    EXPECT_EQ(words[1], reinterpret_cast<void*>(&NoFrame));
}

// A preset body read from bytes lands on the fields at their offsets.
TEST(REDDataExchange, RecordsReadFromBytesKeepTheirOffsets)
{
    uint8_t bytes[sizeof(REDSettingsRecord)] = {};
    const float kelvin = 5600.0f;
    const int32_t iso = 800, chroma = 2;
    std::memcpy(bytes + 9, &kelvin, 4);
    std::memcpy(bytes + 49, &iso, 4);
    std::memcpy(bytes + 121, &chroma, 4);
    bytes[125] = 'A';
    REDSettingsRecord record;
    std::memcpy(&record, bytes, sizeof record);
    // Packed fields are read by value: a reference to one may be misaligned.
    const float readKelvin = record.block.adjustments.kelvin;
    const int32_t readISO = record.block.iso, readChroma = record.block.chromaDenoise;
    const char16_t firstUnit = record.stateName[0];
    EXPECT_EQ(readKelvin, 5600.0f);
    EXPECT_EQ(readISO, 800);
    EXPECT_EQ(readChroma, 2);
    EXPECT_EQ(firstUnit, u'A');
}
