// Shared pieces of the engine's tests: a temporary home per process, clip
// files for the test importer, the Backend and the importer host started
// with the test importer, and a video filter factory whose three filters
// carry the parameters the standard filters write.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "BE/Sequence.h"
#include "QDR/ObjectImpl.h"
#include "effecthost/VideoFilterFactory.h"
#include "transcodecore/MediaHelpers.h"

namespace tctest {

std::u16string U16(const std::string& s);

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// A clip file of the test importer: the header, then the settings lines.
std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings);

// An effect with the given parameter value types, in order.
class TestFilter : public QDR::ObjectImpl<TestFilter, BE::IVideoFilter> {
public:
    TestFilter(QDR::ImmutableString matchName, std::vector<int32_t> types)
        : mMatchName(std::move(matchName)), mTypes(std::move(types))
    {
    }
    QDR::ImmutableString GetMatchName() override { return mMatchName; }
    zereviz::UTF16String GetTitle() override { return mMatchName.ToUTF16String(); }
    int32_t GetInstanceNumber() override { return 1; }
    int32_t GetFilterKind() override { return Zq::kVideoFilterKind_Effect; }
    QDR::Result ShowOptionsDialog(const qelmediatypes::TickTime&, const qelmediatypes::TickTime&, BE::VideoFrameRef,
                                  BE::ObjectRef, int64_t, BE::ObjectRef, BE::IActionRef&) override
    {
        return 0;
    }
    QDR::Result RenderFrame(const qelmediatypes::TickTime&, const qelmediatypes::TickTime&,
                            const qelmediatypes::FrameRate&, int64_t, int64_t, BE::VideoFrameRef, BE::VideoFrameRef,
                            BE::ObjectRef, const BE::RenderParams*, const Items&, BE::VideoFrameRef&) override
    {
        return 0;
    }
    bool IsIdentityAtTime(qelmediatypes::TickTime, const Items&) override { return true; }
    bool MayChangeOpaquePixels() override { return false; }
    bool SupportsTransferMode(int32_t, int32_t) override { return false; }
    bool VariesOverTime() override { return false; }
    bool WantsSquarePixels() override { return false; }
    bool IsVelmarFilter() override { return false; }
    int32_t GetParameterCount() override { return int32_t(mTypes.size()); }
    void GetParameterDataTypes(std::vector<int32_t>& out) override { out = mTypes; }
    int32_t GetParameterValueType(int32_t index) override { return mTypes.at(size_t(index)); }
    void GetParameterValidRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterSliderRange(int32_t, BE::ValueHolder&, BE::ValueHolder&) override {}
    void GetParameterDefault(int32_t index, BE::ValueHolder& out) override;
    zereviz::UTF16String GetParameterName(int32_t) override { return u"p"; }
    zereviz::UTF16String GetParameterLabel(int32_t) override { return {}; }
    uint8_t GetParameterControlKind(int32_t) override { return 0; }
    int32_t GetParameterDisplayStyle(int32_t) override { return 0; }
    int32_t GetParameterPrecision(int32_t) override { return 0; }
    bool UsesParameterExponent(int32_t) override { return false; }
    double GetParameterExponent(int32_t) override { return 0; }
    bool GetParameterFrameRate(int32_t, qelmediatypes::FrameRate&, int32_t) override { return false; }
    bool CanParameterVaryOverTime(int32_t) override { return true; }
    int32_t GetParameterDisplayUnit(int32_t) override { return 0; }
    bool CannotParameterInterpolate(int32_t) override { return false; }
    int32_t GetParameterID(int32_t) override { return BE::kInvalidParameterID; }
    void SetLinkedItems(const Items&) override {}
    void GetPixelFormats(std::vector<qelmediatypes::PixelFormat>&) override {}
    BE::ObjectRef GetParameterObject(int32_t) override { return {}; }
    bool HasNoDialogRequest() override { return true; }
    void ClearDialogRequest() override {}
    void Reserved39() override {}
    bool HasOptionsDialog() override { return false; }
    bool Reserved41() override { return true; }
    BE::IVideoFilterRef Clone() override { return BE::IVideoFilterRef(new TestFilter(mMatchName, mTypes)); }
    QDR::InterfaceRef<BE::ISequence> GetOwnerItem() override { return {}; }
    void SetOwnerItem(BE::ObjectRef) override {}
    BE::ObjectRef GetClipTrackItem() override { return {}; }
    void SetClipTrackItem(BE::ObjectRef) override {}
    QDR::Result GetSequenceData(std::vector<uint8_t>&) override { return -1; }
    QDR::Result SetSequenceData(const std::vector<uint8_t>&) override { return -1; }
    bool ForbidsRenderClones() override { return false; }

private:
    QDR::ImmutableString mMatchName;
    std::vector<int32_t> mTypes;
};

// Registers under kVideoFilterFactoryClassID a factory that knows the
// filters named (by default motion, crop and blur with the parameter lists
// the system's effects give them); unregisters on destruction.
class TestFilterFactoryRegistration {
public:
    explicit TestFilterFactoryRegistration(std::set<std::string> names = AllFilters());
    ~TestFilterFactoryRegistration();
    static std::set<std::string> AllFilters();
};

// The Backend and the importer host started, the test importer loaded.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens a clip file through CreateMediaInfoFromPath.
    BE::Deprecated::IMediaInfoRef OpenClip(const std::string& settings, QDR::Result* result = nullptr);
    BE::IMasterClipRef ClipOf(const std::string& settings);
    TempDir mDir;
    int mClipCount = 0;
};

} // namespace tctest
