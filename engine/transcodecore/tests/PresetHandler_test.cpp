// The file-based handler: saving, overwriting, refusing names, deleting,
// the placeholder, failed saves; and preset proxies.
#include "KillDuringSave.h"
#include "PresetTestSupport.h"

#include <filesystem>

#include "qelcore/SafeSave.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
using Handler = FileBasedPresetHandler;
namespace fs = std::filesystem;

// Every file and folder under a root, for showing that nothing changed.
std::set<std::string> TreeOf(const std::string& root)
{
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.insert(e.path().string());
    return out;
}

class HandlerTest : public PresetTest {
protected:
    void SetUp() override
    {
        PresetTest::SetUp();
        mHandler = std::make_unique<Handler>(W(UserFolder()));
    }
    void TearDown() override
    {
        mHandler.reset();
        PresetTest::TearDown();
    }
    std::unique_ptr<Handler> mHandler;
};

// A new handler makes its missing folder; a save writes name + ".epr" there;
// a second save without overwrite is refused, leaves the file, and still
// renames the caller's preset; with overwrite it replaces the file.
TEST_F(HandlerTest, SaveOverwriteAndRefusedOverwrite)
{
    EXPECT_TRUE(fs::is_directory(UserFolder()));
    auto preset = MakePreset(u"x", 1, 2);
    ASSERT_GE(mHandler->SaveAsUserPreset(preset, u"First", u"c1", false), 0);
    const std::string file = UserFolder() + "/First.epr";
    ASSERT_TRUE(fs::exists(file));
    const std::string before = ReadText(file);

    auto other = MakePreset(u"y", 1, 2);
    EXPECT_EQ(mHandler->SaveAsUserPreset(other, u"First", u"c2", false), kResultUserPresetExists);
    EXPECT_EQ(ReadText(file), before);
    EXPECT_EQ(other->GetPresetName(), u"First");
    EXPECT_EQ(other->GetPresetComments(), u"c2");

    EXPECT_GE(mHandler->SaveAsUserPreset(other, u"First", u"c2", true), 0);
    EXPECT_NE(ReadText(file), before);
    EXPECT_EQ(Handler::ReadPresetFromFile(W(file))->GetPresetID(), other->GetPresetID());
}

// Names that would leave the user folder are refused before anything is
// touched; other odd names save inside the folder.
TEST_F(HandlerTest, UnsafeNamesAreRefusedOthersSaveInside)
{
    const std::u16string refused[] = {u"../x", u"a/b", u"/abs", u"a\\b", std::u16string(u"nul\0x", 5)};
    const auto treeBefore = TreeOf(mDir.Path());
    for (const auto& name : refused) {
        auto preset = MakePreset(u"kept", 1, 2);
        EXPECT_EQ(mHandler->SaveAsUserPreset(preset, name, u"c", true), kResultUserPresetNameRefused)
            << zereviz::utility::UTF16to8(name);
        EXPECT_EQ(preset->GetPresetName(), u"kept");
        EXPECT_EQ(TreeOf(mDir.Path()), treeBefore);
    }
    for (const std::u16string name : {u"..x", u" x ", u"a.b"}) {
        auto preset = MakePreset(u"p", 1, 2);
        EXPECT_GE(mHandler->SaveAsUserPreset(preset, name, u"", false), 0);
        EXPECT_TRUE(fs::exists(UserFolder() + "/" + zereviz::utility::UTF16to8(name) + ".epr"));
    }
}

// Deletes: a user preset goes; one outside the folder, in a subfolder, or
// whose file is gone is refused with 0xA0140065 and stays.
TEST_F(HandlerTest, DeleteOnlyFilesDirectlyInTheUserFolder)
{
    auto user = MakePreset(u"u", 1, 2);
    ASSERT_GE(mHandler->SaveAsUserPreset(user, u"User", u"", false), 0);
    auto listed = mHandler->GetUserPresets({});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_GE(mHandler->DeleteUserPreset(listed[0]), 0);
    EXPECT_FALSE(fs::exists(UserFolder() + "/User.epr"));
    EXPECT_EQ(mHandler->DeleteUserPreset(listed[0]), kResultUserPresetNotDeleted) << "the file is gone";

    fs::create_directories(UserFolder() + "/sub");
    fs::create_directories(mDir.File("system"));
    for (const std::string& path : {UserFolder() + "/sub/S.epr", mDir.File("system/S.epr")}) {
        ASSERT_GE(Handler::WritePresetToFile(MakePreset(u"s", 1, 2), W(path)), 0);
        auto preset = Handler::ReadPresetFromFile(W(path));
        QDR::QueryInterfaceRef<IPresetPrivate>(preset)->SetPresetFilePath(W(path));
        EXPECT_EQ(mHandler->DeleteUserPreset(preset), kResultUserPresetNotDeleted) << path;
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_EQ(mHandler->DeleteUserPreset(MakePreset(u"never saved", 1, 2)), kResultUserPresetNotDeleted);
}

// The placeholder is named (and, without comments, commented) "Custom" and
// kept in the preferences folder.
TEST_F(HandlerTest, PlaceholderIsCustom)
{
    EXPECT_FALSE(mHandler->GetPlaceHolderPreset());
    auto bare = MakePreset(u"x", 1, 2);
    ASSERT_GE(mHandler->SavePlaceHolderPreset(bare), 0);
    auto back = mHandler->GetPlaceHolderPreset();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPresetName(), u"Custom");
    EXPECT_EQ(back->GetPresetComments(), u"Custom");
    EXPECT_TRUE(fs::exists(zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()) +
                           "Placeholder Preset.epr"));
    auto commented = MakePreset(u"x", 1, 2);
    commented->SetPresetComments(u"mine");
    ASSERT_GE(mHandler->SavePlaceHolderPreset(commented), 0);
    EXPECT_EQ(mHandler->GetPlaceHolderPreset()->GetPresetComments(), u"mine");
}

// An overwrite that fails part-way leaves the old file byte for byte.
TEST_F(HandlerTest, FailedOverwriteLeavesTheOldFile)
{
    using zereviz::filesupport::testing::SafeSaveStep;
    using zereviz::filesupport::testing::ScopedSafeSaveFailure;
    ASSERT_GE(mHandler->SaveAsUserPreset(MakePreset(u"x", 1, 2), u"Keep", u"old", false), 0);
    const std::string file = UserFolder() + "/Keep.epr";
    const std::string before = ReadText(file);
    for (SafeSaveStep step : {SafeSaveStep::Write, SafeSaveStep::Rename}) {
        ScopedSafeSaveFailure failure(step);
        EXPECT_LT(mHandler->SaveAsUserPreset(MakePreset(u"y", 1, 2), u"Keep", u"new", true), 0);
        EXPECT_EQ(ReadText(file), before);
    }
}

// Killed 200 times while it overwrites a user preset, the preset file reads
// back whole as one saved preset (its name and its comment agree), and the
// next save leaves no temporary beside it.
TEST_F(HandlerTest, KilledSavesLeaveAWholePreset)
{
    const std::string file = UserFolder() + "/Killed.epr";
    const auto textOf = [](int n) { return W("g" + std::to_string(n)); };
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        UserFolder(), "Killed.epr",
        [&](int n) {
            IPresetRef preset = MakePreset(u"x", 1, 2);
            // Comments long enough that a kill often lands inside the write.
            std::u16string comments;
            for (int k = 0; k < 2000; ++k)
                comments += textOf(n) + u" ";
            preset->SetPresetComments(comments);
            preset->SetPresetName(textOf(n));
            Handler::WritePresetToFile(preset, W(file));
        },
        [&]() -> int {
            IPresetRef preset;
            try {
                preset = Handler::ReadPresetFromFile(W(file));
            } catch (...) {
                return -1;
            }
            if (!preset)
                return -1;
            const std::string name = zereviz::utility::UTF16to8(preset->GetPresetName());
            if (name.size() < 2 || name[0] != 'g')
                return -1;
            const int n = std::atoi(name.c_str() + 1);
            const std::u16string comments = preset->GetPresetComments();
            if (comments.size() != 2000 * (name.size() + 1) ||
                comments.rfind(textOf(n) + u" ") != comments.size() - name.size() - 1)
                return -1;
            return n;
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

// Reading an empty path gives none without creating a reader.
TEST_F(HandlerTest, EmptyPathReadsAsNone)
{
    const uint64_t before = TranscodeCore::testing::PresetFileReadCount();
    EXPECT_FALSE(Handler::ReadPresetFromFile(u""));
    EXPECT_FALSE(Handler::ReadPresetFromFile(W(mDir.File("missing.epr"))));
    EXPECT_EQ(TranscodeCore::testing::PresetFileReadCount(), before + 1);
}

class ProxyTest : public PresetTest {};

// A default proxy answers empty values and no preset.
TEST_F(ProxyTest, DefaultProxy)
{
    ProxyPreset proxy;
    EXPECT_EQ(proxy.GetPresetName(), u"");
    EXPECT_EQ(proxy.GetPresetFilePath(), u"");
    EXPECT_EQ(proxy.GetExporterClassID(), 0u);
    EXPECT_EQ(proxy.GetExporterFileType(), 0u);
    EXPECT_TRUE(proxy.GetCachedTimeStamp().is_not_a_date_time());
    EXPECT_FALSE(proxy.GetPreset());
}

// A proxy for a missing file has no path and no stamp but holds its preset;
// a null preset is refused; an existing file gives its path and time.
TEST_F(ProxyTest, MakeProxyPreset)
{
    auto preset = MakePreset(u"made", 5, 6);
    ProxyPreset missing = MakeProxyPreset(preset, zereviz::filesupport::File(W(mDir.File("none.epr"))));
    EXPECT_EQ(missing.GetPresetFilePath(), u"");
    EXPECT_TRUE(missing.GetCachedTimeStamp().is_not_a_date_time());
    EXPECT_EQ(missing.GetPreset().Get(), preset.Get());
    EXPECT_EQ(missing.GetPresetName(), u"made");
    EXPECT_EQ(missing.GetUniqueID(), preset->GetPresetID());
    EXPECT_EQ(missing.GetExporterClassID(), 5u);
    EXPECT_THROW(MakeProxyPreset({}, zereviz::filesupport::File()), QDR::NullInterfaceException);

    const std::string path = mDir.File("here.epr");
    ASSERT_GE(Handler::WritePresetToFile(preset, W(path)), 0);
    const zereviz::filesupport::File file(W(path));
    ProxyPreset here = MakeProxyPreset(preset, file);
    EXPECT_EQ(here.GetPresetFilePath(), file.FullPath());
    EXPECT_EQ(PtimeToFileTime(here.GetCachedTimeStamp()), file.Modified());
}

// Loading on demand: two calls read once; a copy made before loading reads
// for itself, one made after shares the preset.
TEST_F(ProxyTest, LoadsOnceAndCopiesShareOnlyAfterLoading)
{
    const std::string path = mDir.File("lazy.epr");
    ASSERT_GE(Handler::WritePresetToFile(MakePreset(u"lazy", 1, 2), W(path)), 0);
    ProxyPreset proxy(u"lazy", {}, 1, 2, {}, W(path), {});
    ProxyPreset before = proxy;
    const uint64_t reads = TranscodeCore::testing::PresetFileReadCount();
    auto first = proxy.GetPreset();
    auto second = proxy->GetPresetName();
    ASSERT_TRUE(first);
    EXPECT_EQ(second, u"lazy");
    EXPECT_EQ(proxy.GetPreset().Get(), first.Get());
    EXPECT_EQ(TranscodeCore::testing::PresetFileReadCount(), reads + 1);
    ProxyPreset after = proxy;
    EXPECT_EQ(after.GetPreset().Get(), first.Get());
    EXPECT_EQ(TranscodeCore::testing::PresetFileReadCount(), reads + 1);
    auto own = before.GetPreset();
    EXPECT_NE(own.Get(), first.Get());
    EXPECT_EQ(TranscodeCore::testing::PresetFileReadCount(), reads + 2);
}

} // namespace
} // namespace tctest
