#include <gtest/gtest.h>

#include "TestFolder.h"
#include "qelcore/Config.h"
#include "qelcore/FileUtils.h"
#include "qelcore/Flags.h"
#include "qelcore/Geometry.h"
#include "qelcore/Locale.h"
#include "qelcore/RefCountedObject.h"

using namespace zereviz;
using namespace zereviz::utility;

namespace {

struct Counted : RefCountedObject {
    explicit Counted(int* deaths) : mDeaths(deaths) {}
    ~Counted() override { ++*mDeaths; }
    void Keep() { SetNoDelete(true); }
    int* mDeaths;
};

// The object deletes itself with its last reference, once.
TEST(RefCounted, DeletesWithLastReference)
{
    int deaths = 0;
    {
        RefPtr<Counted> a(new Counted(&deaths));
        RefPtr<Counted> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        a = RefPtr<Counted>();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
    auto* kept = new Counted(&deaths);
    kept->Keep();
    kept->AddRef();
    kept->Release();
    EXPECT_EQ(deaths, 1) << "a marked object is not deleted";
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a kept object outlives its last release, as tested above.
    delete kept;
    EXPECT_EQ(deaths, 2);
}

// Flag words set, clear and test bits.
TEST(FlagWord, SetClearTest)
{
    Flags<unsigned long> options(10);
    EXPECT_TRUE(options.IsSet(2));
    EXPECT_TRUE(options.IsSet(10));
    EXPECT_FALSE(options.IsSet(3));
    EXPECT_TRUE(options.IsAnySet(3));
    options.Clear(2).Set(1);
    EXPECT_EQ(options.Get(), 9ul);
    options.Set(4, false);
    EXPECT_EQ(static_cast<unsigned long>(options), 9ul);
}

class FileUtilsTest : public qelcore_test::TestFolder {};

// A unique name skips every name taken, files and folders alike.
TEST_F(FileUtilsTest, UniqueFileNameSkipsTakenNames)
{
    WriteText("out/clip_1.mov", "");
    std::filesystem::create_directories(Path("out/clip_2.mov"));
    EXPECT_EQ(FileUtils::UniqueFileName(u"clip_", u".mov", Path16("out")), Path16("out/clip_3.mov"));
    EXPECT_EQ(FileUtils::UniqueFileName(u"t", u".xmp", filesupport::Dir(Path16("out"))), Path16("out/t1.xmp"));
    EXPECT_THROW(FileUtils::UniqueFileName(u"a", u".b", Path16("missing")), filesupport::file_exception);
}

// Characters a file name may not hold are replaced.
TEST(FileNames, ReplaceIllegalCharacters)
{
    UTF16String name = u"a\\b/c:d*e?f\"g<h>i|j\u0001k\u00e9";
    EXPECT_TRUE(FileUtils::ReplaceIllegalFileNameCharacters(name, u'_'));
    EXPECT_EQ(name, u"a_b_c_d_e_f_g_h_i_j_k\u00e9");
    EXPECT_FALSE(FileUtils::ReplaceIllegalFileNameCharacters(name, u'_'));
}

// Rectangles are origin and size.
TEST(GeometryTest, RectEdges)
{
    geom::RectT<long> r{10, 20, 30, 40};
    EXPECT_EQ(r.Right(), 40);
    EXPECT_EQ(r.Bottom(), 60);
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_FALSE(r.Contains({40, 20}));
    EXPECT_TRUE((geom::RectT<float>{0, 0, 0, 5}).IsEmpty());
    EXPECT_EQ((geom::PointT<float>{1.5f, 2}), (geom::PointT<float>{1.5f, 2}));
}

// The application identity reads back; the build number starts at "0".
TEST(ConfigTest, IdentityReadsBack)
{
    EXPECT_EQ(config::GetClientBuildNumber(), u"0");
    config::SetCompanyName(u"Tollan");
    config::SetClientVersion(u"4.0");
    EXPECT_EQ(config::GetCompanyName(), u"Tollan");
    EXPECT_EQ(config::GetClientVersion(), u"4.0");
    config::SetCompanyName(u"");
    config::SetClientVersion(u"");
}

// The native locale formats a date through its time-put facet.
TEST(LocaleTest, NativeFormatsTime)
{
    std::ostringstream out;
    out.imbue(Locale::Native());
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 0;
    when.tm_mday = 2;
    out << std::put_time(&when, "%Y-%m-%d");
    EXPECT_EQ(out.str(), "2026-01-02");
    EXPECT_EQ(&Locale::Native(), &Locale::Native());
}

} // namespace

#include "qelcore/qelcore.h"

namespace {
// Literal paths pick one overload; the forms callers write all compile.
TEST(HeaderForms, LiteralPathsAreUnambiguous)
{
    static_assert(std::is_constructible_v<filesupport::SafeSave, const char16_t*>);
    filesupport::File file = u"/tmp/x.mov";
    filesupport::Dir dir = u"/tmp";
    EXPECT_EQ(qelcore::filesupport::File(u"/a/b.c").GetExtension(true), u".c");
    EXPECT_EQ(file.Parent(), dir);
    proplist::PropList list;
    EXPECT_THROW(proplist::utils::LoadPropList(u"/nonexistent/p.xml", list, false), filesupport::file_exception);
    std::shared_ptr<qelcore::threads::AsyncThreadedExecutor> none;
    EXPECT_FALSE(none);
}
} // namespace
