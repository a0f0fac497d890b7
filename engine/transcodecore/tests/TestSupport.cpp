/*
 * Points the process at a temporary home and supplies test filters, clip files and a running
 * Backend to the engine's tests. Static construction sets the folder variables and static
 * destruction removes the home. A registration object fills a file-wide set of filter names, which
 * the factory consults at each creation, so the object has to stay alive while filters are
 * created. The fixture starts the Backend before the importer host and stops them in reverse
 * order; in between, its clip helpers write a settings file to a temporary folder and open it
 * through the media helpers.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "BE/Backend.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"
#include "VisionRender/VisionRender.h"

namespace tctest {

namespace {
// Every folder the libraries look at lives under one temporary home.
struct Environment {
    Environment()
    {
        char tmpl[] = "/tmp/transcodecore-home-XXXXXX";
        home = ::mkdtemp(tmpl);
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::setenv("QVT_PREFS_DIR", (home + "/prefs").c_str(), 1);
        ::setenv("QVT_PLUGINS_DIR", (home + "/plugins").c_str(), 1);
        ::setenv("QVT_USER_PLUGINS_DIR", (home + "/userplugins").c_str(), 1);
        ::setenv("QVT_MEDIA_CACHE_DIR", (home + "/mediacache").c_str(), 1);
        // The messaging library's mailslots (the device-preview request).
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
        ::unsetenv("TESTIMPORTER_LOG");
    }
    ~Environment()
    {
        // With an error code, remove_all reports failure without throwing; an exception leaving a
        // destructor would end the process.
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::string home;
};
const Environment sEnvironment;

// Lives outside the factory because the creation function handed to the class registry takes no
// names. Registrations share it: a second one replaces the set and destroying either empties it,
// so keep one alive at a time.
std::set<std::string> sKnownFilters;

class TestFilterFactory : public QDR::ObjectImpl<TestFilterFactory, Zq::IVideoFilterFactory> {
public:
    void GetModules(int32_t, std::vector<Zq::IVideoFilterModuleRef>&) override {}
    // No modules here; the module type belongs to the effect host.
    void FindModule(const QDR::ImmutableString&, Zq::IVideoFilterModuleRef&) override {}
    void CreateVideoFilterOfKind(const QDR::ImmutableString& name, int32_t kind, BE::IVideoFilterRef& out) override
    {
        // Cleared first, so an unsuitable kind or an unknown name gives a null filter, not the
        // caller's earlier one.
        out = nullptr;
        if (kind != Zq::kVideoFilterKind_Effect && kind != Zq::kVideoFilterKind_All)
            return;
        if (!sKnownFilters.count(name.ToStdString()))
            return;
        // The position in the list is the parameter index. For motion, index 0 is a point and
        // index 3 a bool, so GetParameterDefault gives (0.5, 0.5) for 0 and true for 3.
        std::vector<int32_t> types;
        if (name == QDR::ImmutableString(Zq::kMatchnameMotion))
            types = {Kvx::kValueType_Point, Kvx::kValueType_Float, Kvx::kValueType_Float, Kvx::kValueType_Bool};
        else if (name == TranscodeCore::kMatchnameCrop)
            types = {Kvx::kValueType_Float, Kvx::kValueType_Float, Kvx::kValueType_Float, Kvx::kValueType_Float,
                     Kvx::kValueType_Bool};
        else
            types = {Kvx::kValueType_Double, Kvx::kValueType_Int};
        out = BE::IVideoFilterRef(new TestFilter(name, types));
    }
    void CreateVideoFilter(const QDR::ImmutableString& name, BE::IVideoFilterRef& out) override
    {
        CreateVideoFilterOfKind(name, Zq::kVideoFilterKind_All, out);
    }
    void CreateVideoFilterFromModule(const Zq::IVideoFilterModuleRef&, BE::IVideoFilterRef& out) override
    {
        out = nullptr;
    }
};

void CreateTestFilterFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(new TestFilterFactory);
}
} // namespace

// Widens byte by byte, so the text has to be ASCII: a two-byte UTF-8 character would become two
// units.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TempDir::TempDir()
{
    char tmpl[] = "/tmp/transcodecore-test-XXXXXX";
    mPath = ::mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

std::string WriteClip(const TempDir& dir, const std::string& name, const std::string& settings)
{
    std::string path = dir.File(name);
    std::ofstream(path) << "QVTTESTCLIP\n" << settings;
    return path;
}

void TestFilter::GetParameterDefault(int32_t index, BE::ValueHolder& out)
{
    // at() throws for an index outside the list, a negative one included, since the cast makes it
    // huge.
    switch (mTypes.at(size_t(index))) {
    case Kvx::kValueType_Point:
        out = std::make_unique<Kvx::PointKeyframe>(qelmediatypes::kTime_Zero, Kvx::KeyframePoint{0.5, 0.5});
        break;
    case Kvx::kValueType_Float: out = std::make_unique<Kvx::Keyframe<float>>(qelmediatypes::kTime_Zero, -1.0f); break;
    case Kvx::kValueType_Bool: out = std::make_unique<Kvx::Keyframe<bool>>(qelmediatypes::kTime_Zero, true); break;
    case Kvx::kValueType_Double: out = std::make_unique<Kvx::Keyframe<double>>(qelmediatypes::kTime_Zero, -1.0); break;
    default: out = std::make_unique<Kvx::Keyframe<int32_t>>(qelmediatypes::kTime_Zero, -1); break;
    }
}

TestFilterFactoryRegistration::TestFilterFactoryRegistration(std::set<std::string> names)
{
    sKnownFilters = std::move(names);
    QDR::ClassFactory::RegisterQDRClass(Zq::kVideoFilterFactoryClassID, "kVideoFilterFactoryClassID",
                                        "VideoFilterFactory", &CreateTestFilterFactory, &QDR::QDRGetClassCategories);
}

TestFilterFactoryRegistration::~TestFilterFactoryRegistration()
{
    QDR::ClassFactory::UnregisterQDRClass(Zq::kVideoFilterFactoryClassID);
    sKnownFilters.clear();
}

std::set<std::string> TestFilterFactoryRegistration::AllFilters()
{
    return {Zq::kMatchnameMotion, "KF.KSTV KFCrop", "KF.KSTV Gaussian Blur 2"};
}

void EngineTest::SetUp()
{
    // A failed ASSERT leaves SetUp and the test body does not run, but TearDown still does.
    ASSERT_GE(BE::Initialize(), 0);
    IngestHost::Initialize();
    ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TESTIMPORTER_PATH)), QDR::kSuccess);
}

void EngineTest::TearDown()
{
    IngestHost::Shutdown();
    BE::Shutdown();
}

// Expects success unless the caller passes result and so takes over the check. The counter names
// the files clip1, clip2 and so on, which keeps several clips of one test from overwriting each
// other.
BE::Deprecated::IMediaInfoRef EngineTest::OpenClip(const std::string& settings, QDR::Result* result)
{
    const std::string path = WriteClip(mDir, "clip" + std::to_string(++mClipCount) + ".tstclip", settings);
    Kvx::BinaryData xmp;
    TranscodeCore::PropertyTextMap properties;
    BE::Deprecated::IMediaInfoRef info;
    const QDR::Result r = TranscodeCore::CreateMediaInfoFromPath(U16(path), xmp, properties, info);
    if (result)
        *result = r;
    else
        EXPECT_EQ(r, 0) << settings;
    return info;
}

BE::IMasterClipRef EngineTest::ClipOf(const std::string& settings)
{
    BE::IMasterClipRef clip;
    auto info = OpenClip(settings);
    if (!info)
        return clip;
    EXPECT_EQ(TranscodeCore::CreateMasterClipFromMediaInfo(info, {}, clip), 0) << settings;
    return clip;
}

} // namespace tctest
