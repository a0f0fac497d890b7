// The groups of equivalent paths: the file that keeps them, the probe that
// finds them, and the archives' custom controls.
#include <gtest/gtest.h>

#include "BE/Serialization.h"
#include "qelcore/SafeSave.h"
#include "qelmetadataui/MetadataView.h"
#include "qelui/controls/HotText.h"
#include "MetadataTestSupport.h"

using namespace mdtest;
using QVTUI::PathGroups;
using QVTUI::PathSet;
using qelmetadata::Path;

namespace {

class EquivalentPathsTest : public MetadataTest {
protected:
    std::filesystem::path File() const { return mHome / "Preferences" / "EquivalentXMPPaths.xml"; }
};

Path MakePath(const std::string& ns, const std::string& desc, const std::string& entry, bool internal = false)
{
    Path p;
    p.Internal = internal;
    p.Namespace = ns;
    p.PathDescription = desc;
    p.EntryName = entry;
    p.ParentId = "";
    return p;
}

bool SameFields(const Path& a, const Path& b)
{
    return a.Internal == b.Internal && a.Namespace == b.Namespace && a.PathDescription == b.PathDescription &&
           a.EntryName == b.EntryName && a.ParentId == b.ParentId;
}

} // namespace

// Written groups read back with every field, non-ASCII text included; the file passes the schema.
TEST_F(EquivalentPathsTest, WriteThenReadRoundTrip)
{
    Path a = MakePath("http://ns.example/é/", "ex:Ünïcode", "Ünïcode", true);
    a.ParentId = "ex:parent";
    const PathGroups groups{{a, MakePath("http://ns.example/é/", "ex:b", "b")}, {MakePath("urn:z", "z:one", "one")}};
    QVTUI::WriteEquivalentPaths(groups);
    ASSERT_TRUE(std::filesystem::exists(File()));
    PathGroups back;
    EXPECT_TRUE(QVTUI::ReadEquivalentPaths(back));
    ASSERT_EQ(back, groups);
    const auto group = back.begin();
    ASSERT_TRUE(group->count(a));
    EXPECT_TRUE(SameFields(*group->find(a), a));
    if (std::string(QVT_XMLLINT).size()) {
        const std::string cmd = std::string(QVT_XMLLINT) + " --noout --nonet --relaxng '" + QVT_BACKEND_SCHEMA + "' '" +
                                File().string() + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Reading adds to what the set holds; groups already there appear once.
    EXPECT_TRUE(QVTUI::ReadEquivalentPaths(back));
    EXPECT_EQ(back, groups);
}

// No file: false; an empty set: a root without children reading as nothing; garbage: true and nothing.
TEST_F(EquivalentPathsTest, MissingEmptyAndGarbageFiles)
{
    PathGroups groups{{MakePath("urn:x", "x:a", "a")}};
    EXPECT_FALSE(QVTUI::ReadEquivalentPaths(groups));
    QVTUI::WriteEquivalentPaths({});
    EXPECT_EQ(ReadFile(File()).find("Set"), std::string::npos);
    EXPECT_TRUE(QVTUI::ReadEquivalentPaths(groups));
    EXPECT_EQ(groups.size(), 1u);
    for (const std::string& garbage : {std::string("not xml at all"), std::string("<a><b></a>"), std::string()}) {
        WriteFile(File(), garbage);
        PathGroups none;
        EXPECT_TRUE(QVTUI::ReadEquivalentPaths(none)) << garbage;
        EXPECT_TRUE(none.empty()) << garbage;
        EXPECT_EQ(ReadFile(File()), garbage);
    }
}

// Children are read by position whatever their names; equal paths and equal groups are dropped.
TEST_F(EquivalentPathsTest, ReadsByPositionAndDropsDuplicates)
{
    const PathGroups groups{{MakePath("urn:x", "x:a", "first"), MakePath("urn:x", "x:b", "b")},
                            {MakePath("urn:y", "y:a", "a"), MakePath("urn:y", "y:b", "b")}};
    QVTUI::WriteEquivalentPaths(groups);
    std::string text = ReadFile(File());
    // Rename the children, make the second group a copy of the first and
    // give its second path the first one's keys under another entry name.
    auto replaceAll = [&](const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll("\"Set\"", "\"Group\"");
    replaceAll("\"Path\"", "\"Member\"");
    replaceAll("urn:y", "urn:x");
    replaceAll("y:a", "x:a");
    replaceAll("y:b", "x:a");
    WriteFile(File(), text);
    PathGroups back;
    EXPECT_TRUE(QVTUI::ReadEquivalentPaths(back));
    ASSERT_EQ(back.size(), 2u) << text;
    bool sawSingle = false;
    for (const PathSet& g : back) {
        if (g.size() == 1) {
            sawSingle = true;
            EXPECT_EQ(g.begin()->EntryName, "a"); // the first node read stays
        }
    }
    EXPECT_TRUE(sawSingle);
}

// A value of the wrong kind raises the type mismatch to the caller.
TEST_F(EquivalentPathsTest, WrongValueKindRaises)
{
    QVTUI::WriteEquivalentPaths({{MakePath("urn:x", "x:a", "a"), MakePath("urn:x", "x:b", "b")}});
    std::string text = ReadFile(File());
    // Internal is written as a bool; give it the string kind instead.
    const std::string boolType = "type=\"12\"";
    const size_t at = text.find(boolType);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, boolType.size(), "type=\"11\"");
    WriteFile(File(), text);
    PathGroups back;
    EXPECT_THROW(QVTUI::ReadEquivalentPaths(back), BE::exSerializeableTypeMismatch);
}

// A failed save at any step leaves the earlier file whole.
TEST_F(EquivalentPathsTest, FailedSaveKeepsTheEarlierFile)
{
    QVTUI::WriteEquivalentPaths({{MakePath("urn:x", "x:a", "a"), MakePath("urn:x", "x:b", "b")}});
    const std::string before = ReadFile(File());
    using Step = zereviz::filesupport::testing::SafeSaveStep;
    for (Step step : {Step::Create, Step::Write, Step::Flush, Step::Rename}) {
        zereviz::filesupport::testing::SetSafeSaveFailure(step);
        EXPECT_ANY_THROW(QVTUI::WriteEquivalentPaths({})) << int(step);
        zereviz::filesupport::testing::SetSafeSaveFailure(Step::None);
        EXPECT_EQ(ReadFile(File()), before) << int(step);
    }
}

// The first request probes and writes; the next request in the process and a new process probe nothing.
TEST_F(EquivalentPathsTest, ProbeOnceThenReadTheFile)
{
    const int probes = QVTUI::testing::GetEquivalentProbeCount();
    const PathGroups& groups = QVTUI::GetEquivalentPaths();
    EXPECT_EQ(QVTUI::testing::GetEquivalentProbeCount(), probes + 1);
    ASSERT_TRUE(std::filesystem::exists(File()));
    const Path rights = PathOf(kDC, "rights");
    const Path copyright = PathOf("http://ns.adobe.com/tiff/1.0/", "Copyright");
    const PathSet* rightsGroup = nullptr;
    for (const PathSet& g : groups) {
        EXPECT_GT(g.size(), 1u);
        if (g.count(rights))
            rightsGroup = &g;
    }
    ASSERT_NE(rightsGroup, nullptr);
    EXPECT_TRUE(rightsGroup->count(copyright));
    QVTUI::EquivalenceMap map;
    QVTUI::MakeEquivalenceMap(groups, map);
    ASSERT_TRUE(map.count(rights) && map.count(copyright));
    EXPECT_EQ(map[rights].get(), map[copyright].get());
    EXPECT_EQ(map.count(PathOf(kDC, "coverage")), 0u);
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the groups kept past the reset below
    const PathGroups copy = groups;

    // A second request neither reads nor probes: the file may even be gone.
    std::filesystem::remove(File());
    EXPECT_EQ(QVTUI::GetEquivalentPaths(), copy);
    EXPECT_FALSE(std::filesystem::exists(File()));
    // A new process reads the file written by the first.
    QVTUI::WriteEquivalentPaths(copy);
    QVTUI::testing::ResetEquivalentPaths();
    EXPECT_EQ(QVTUI::GetEquivalentPaths(), copy);
    EXPECT_EQ(QVTUI::testing::GetEquivalentProbeCount(), probes + 1);
}

// A file holding nothing valid gives no groups, and is read again on every request.
TEST_F(EquivalentPathsTest, UnreadableFileIsReadOnEveryRequest)
{
    WriteFile(File(), "garbage");
    const int probes = QVTUI::testing::GetEquivalentProbeCount();
    EXPECT_TRUE(QVTUI::GetEquivalentPaths().empty());
    QVTUI::WriteEquivalentPaths({{MakePath("urn:x", "x:a", "a"), MakePath("urn:x", "x:b", "b")}});
    EXPECT_EQ(QVTUI::GetEquivalentPaths().size(), 1u); // read again, since the groups were empty
    EXPECT_EQ(QVTUI::testing::GetEquivalentProbeCount(), probes);
}

// Two groups sharing a path: the later group wins it.
TEST(EquivalenceMap, LaterGroupWins)
{
    const Path a = MakePath("urn:x", "x:a", "a"), b = MakePath("urn:x", "x:b", "b"), c = MakePath("urn:x", "x:c", "c");
    const PathGroups groups{{a, b}, {b, c}};
    QVTUI::EquivalenceMap map{{MakePath("urn:q", "q:q", "q"), {}}};
    QVTUI::MakeEquivalenceMap(groups, map);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(*map[b], (PathSet{b, c}));
    EXPECT_EQ(map[b].get(), map[c].get());
    EXPECT_NE(map[a].get(), map[b].get());
}

// The archives' two custom classes, by exact name.
TEST_F(EquivalentPathsTest, CreateMetadataControl)
{
    auto view = QVTUI::CreateMetadataControl(u"MetadataView");
    ASSERT_TRUE(view);
    auto* mv = dynamic_cast<qelmetadataui::MetadataView*>(view.get());
    ASSERT_NE(mv, nullptr);
    EXPECT_EQ(mv->GetDisplaySchemas().size(), QVTUI::GetTemplateSchemas().size());
    auto search = QVTUI::CreateMetadataControl(u"UI_SearchBox");
    ASSERT_TRUE(search);
    auto* box = dynamic_cast<qelui::controls::UI_SearchBox*>(search.get());
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetStyle());
    for (const char16_t* other : {u"MetadataViewX", u"ui_searchbox", u"UI_Popup", u""})
        EXPECT_FALSE(QVTUI::CreateMetadataControl(other));
}
