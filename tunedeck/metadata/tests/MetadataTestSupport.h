// Shared pieces of the metadata dialogs' tests: packets with properties of
// three common schemas, paths by name, and a fixture with its own
// preferences tree and the Backend's classes registered.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "BE/Backend.h"
#include "../../tests/TuneDeckTest.h"
#include "tunedeck/metadata/MetadataSupport.h"

namespace mdtest {

// The namespace URIs double as keys: PathOf compares them with the schema definitions, and the XMP
// calls take them directly.
inline const char kDC[] = "http://purl.org/dc/elements/1.1/";
inline const char kXMPBasic[] = "http://ns.adobe.com/xap/1.0/";
inline const char kMM[] = "http://ns.adobe.com/xap/1.0/mm/";
inline const char kDM[] = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";

// The schema path of a top-level property ("dc", "title").
inline qelmetadata::Path PathOf(const char* ns, const std::string& name)
{
    // Searches by URI and then by the bare property name, so callers pass "scene" here even where
    // the XMP calls write "xmpDM:scene".
    for (const auto& schema : qelmetadata::CommonSchemaDefinitions())
        if (schema->NamespaceURI == ns)
            for (const auto& p : schema->Properties)
                if (p->Name == name)
                    return qelmetadata::CreatePathFromSchemaProperty(*schema, *p);
    // Throwing makes a misspelt name fail the test at once, where an empty path might match
    // nothing and go unnoticed.
    throw std::runtime_error("no such property " + name);
}

// A structure field's path ("xmpDM:startTimecode/xmpDM:timeValue").
inline qelmetadata::Path FieldOf(const char* ns, const std::string& structName, const std::string& field)
{
    // Resolves the structure first and then looks through its leaves, so an unknown structure
    // fails in PathOf and an unknown field fails below.
    const qelmetadata::Path parent = PathOf(ns, structName);
    for (const auto& p : qelmetadata::DescendantLeafPaths(parent))
        if (p.EntryName == field)
            return p;
    throw std::runtime_error("no such field " + field);
}

inline std::string Serialize(const QVTUI::XMPObject& o) { return QVTUI::SerializePacket(o); }

inline QVTUI::XMPObject Parse(const std::string& packet)
{
    QVTUI::XMPObject o;
    // The toolkit takes its own length type, hence the cast. Malformed XML makes this call throw,
    // which the tests use to check that a packet parses.
    o.ParseFromBuffer(packet.data(), XMP_StringLen(packet.size()));
    return o;
}

inline std::string Prop(const QVTUI::XMPObject& o, const char* ns, const char* name)
{
    std::string v;
    if (!o.GetProperty(ns, name, &v, nullptr))
        return "<none>";
    return v;
}

// Like Prop, but reads through a schema path, which also serves language alternatives such as
// title and rights.
inline std::string Value(const QVTUI::XMPObject& o, const qelmetadata::Path& path)
{
    std::string v;
    if (!qelmetadata::GetValue(o, path, v))
        return "<none>";
    return v;
}

// A packet holding external properties of dc and xmpDM, internal ones of
// xmp and xmpMM, and an xmpMM History entry.
inline std::string SamplePacket()
{
    QVTUI::XMPObject o;
    o.SetLocalizedText(kDC, "title", "", "x-default", "Clip title");
    o.SetLocalizedText(kDC, "rights", "", "x-default", "Own rights");
    o.SetProperty(kDM, "xmpDM:scene", "Scene 4");
    o.SetProperty(kXMPBasic, "CreatorTool", "Tool 1");
    o.SetProperty(kMM, "DocumentID", "xmp.did:1234");
    o.SetProperty(kMM, "InstanceID", "xmp.iid:5678");
    // Appends an empty structure first, so that the next line can address it as History[1]; XMP
    // arrays count from 1.
    o.AppendArrayItem(kMM, "History", kXMP_PropArrayIsOrdered, "", kXMP_PropValueIsStruct);
    o.SetStructField(kMM, "History[1]", "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#", "action", "saved");
    o.SetStructField(kDM, "startTimecode", kDM, "timeFormat", "25Timecode");
    o.SetStructField(kDM, "startTimecode", kDM, "timeValue", "00:00:10:00");
    return Serialize(o);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Wraps each test in BE::Initialize and BE::Shutdown, nested inside the base fixture's own set-up.
// Tear-down runs in the reverse order.
class MetadataTest : public tdtest::TuneDeckTest {
protected:
    void SetUp() override
    {
        TuneDeckTest::SetUp();
        BE::Initialize();
        // The equivalent paths outlive a single test, so they are reset both here and in TearDown.
        QVTUI::testing::ResetEquivalentPaths();
    }
    void TearDown() override
    {
        QVTUI::testing::ResetEquivalentPaths();
        BE::Shutdown();
        TuneDeckTest::TearDown();
    }
};

} // namespace mdtest
