// Document operations: identifiers, noted changes and the history of a save.
#include <gtest/gtest.h>

#include "KLX/KLX.h"
#include "TestSupport.h"

using namespace xmptest;

namespace {
std::string Get(const Meta& m, const char* ns, const char* path)
{
    std::string v;
    if (!m.GetProperty(ns, path, &v, nullptr))
        return "<absent>";
    return v;
}

bool LooksLikeID(const std::string& id, const std::string& scheme)
{
    if (id.rfind(scheme, 0) != 0 || id.size() != scheme.size() + 36)
        return false;
    for (size_t i = scheme.size(); i < id.size(); ++i) {
        char c = id[i];
        size_t k = i - scheme.size();
        bool dash = k == 8 || k == 13 || k == 18 || k == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

const std::string kDates = "<xmp:CreateDate>2020-01-02T03:04:05Z</xmp:CreateDate>"
                           "<xmp:ModifyDate>2021-01-02T03:04:05+01:00</xmp:ModifyDate>";
} // namespace

// After a noted change, a save makes a new instance ID, keeps a present
// document ID (or makes a missing one) and records one history entry; the
// file dates stay as they were.
TEST(XmpDocOps, SaveAfterANotedChange)
{
    KLX::SetApplicationName("QVT Test");
    KLX::SetApplicationVersion("2.5");
    for (bool hasDocumentID : {true, false}) {
        SCOPED_TRACE(hasDocumentID);
        std::string body = kDates + "<xmpMM:InstanceID>xmp.iid:old</xmpMM:InstanceID>";
        if (hasDocumentID)
            body += "<xmpMM:DocumentID>xmp.did:kept</xmpMM:DocumentID>";
        Meta m = Parse(Packet(body));
        DocOps ops;
        ops.OpenXMP(&m, "");
        ops.NoteChange("/metadata");
        ops.NoteChange("/metadata");
        EXPECT_TRUE(ops.IsDirty());
        ops.PrepareForSave("", nullptr, nullptr, 0);
        EXPECT_FALSE(ops.IsDirty());

        std::string instance = Get(m, kXMP_NS_XMP_MM, "InstanceID");
        EXPECT_TRUE(LooksLikeID(instance, "xmp.iid:")) << instance;
        std::string document = Get(m, kXMP_NS_XMP_MM, "DocumentID");
        if (hasDocumentID)
            EXPECT_EQ(document, "xmp.did:kept");
        else
            EXPECT_TRUE(LooksLikeID(document, "xmp.did:")) << document;
        ASSERT_EQ(m.CountArrayItems(kXMP_NS_XMP_MM, "History"), 1);
        XMP_OptionBits o = 0;
        std::string v;
        m.GetProperty(kXMP_NS_XMP_MM, "History", &v, &o);
        EXPECT_TRUE(o & kXMP_PropArrayIsOrdered);
        EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "History[1]/stEvt:action"), "saved");
        EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "History[1]/stEvt:instanceID"), instance);
        EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "History[1]/stEvt:softwareAgent"), "QVT Test 2.5");
        EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "History[1]/stEvt:changed"), "/metadata");
        XMP_DateTime when, metadataDate;
        EXPECT_TRUE(m.GetProperty_Date(kXMP_NS_XMP_MM, "History[1]/stEvt:when", &when, nullptr));
        EXPECT_TRUE(m.GetProperty_Date(kXMP_NS_XMP, "MetadataDate", &metadataDate, nullptr));
        EXPECT_TRUE(when.hasTimeZone && metadataDate.hasTimeZone);
        EXPECT_EQ(Get(m, kXMP_NS_XMP, "CreateDate"), "2020-01-02T03:04:05Z");
        EXPECT_EQ(Get(m, kXMP_NS_XMP, "ModifyDate"), "2021-01-02T03:04:05+01:00");

        // A second change and save appends a second entry with another instance.
        ops.NoteChange("/metadata");
        ops.NoteChange("/content");
        ops.PrepareForSave("");
        ASSERT_EQ(m.CountArrayItems(kXMP_NS_XMP_MM, "History"), 2);
        EXPECT_NE(Get(m, kXMP_NS_XMP_MM, "InstanceID"), instance);
        EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "History[2]/stEvt:changed"), "/metadata;/content");
    }
    KLX::ResetToDefaults();
}

// Without a noted change a save only makes missing identifiers: no history,
// no new instance, no metadata date.
TEST(XmpDocOps, SaveWithoutChangeAddsNoEntry)
{
    Meta m = Parse(Packet(kDates + "<xmpMM:InstanceID>xmp.iid:old</xmpMM:InstanceID>"));
    DocOps ops;
    ops.OpenXMP(&m, "video/mp4");
    ops.PrepareForSave("");
    EXPECT_EQ(Get(m, kXMP_NS_XMP_MM, "InstanceID"), "xmp.iid:old");
    EXPECT_TRUE(LooksLikeID(Get(m, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:"));
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_XMP_MM, "History"));
    EXPECT_FALSE(m.DoesPropertyExist(kXMP_NS_XMP, "MetadataDate"));
    EXPECT_EQ(Get(m, kXMP_NS_XMP, "ModifyDate"), "2021-01-02T03:04:05+01:00");

    // Making sure the identifiers exist does the same on an empty object, and keeps them.
    Meta empty;
    DocOps ops2;
    ops2.OpenXMP(&empty, "");
    ops2.EnsureIDsExist(0);
    std::string did = Get(empty, kXMP_NS_XMP_MM, "DocumentID"), iid = Get(empty, kXMP_NS_XMP_MM, "InstanceID");
    EXPECT_TRUE(LooksLikeID(did, "xmp.did:"));
    EXPECT_TRUE(LooksLikeID(iid, "xmp.iid:"));
    ops2.EnsureIDsExist(0);
    EXPECT_EQ(Get(empty, kXMP_NS_XMP_MM, "DocumentID"), did);
    EXPECT_EQ(Get(empty, kXMP_NS_XMP_MM, "InstanceID"), iid);
}

// Calls before OpenXMP, and a History that is not an array, raise; the object stays whole.
TEST(XmpDocOps, Errors)
{
    DocOps ops;
    EXPECT_THROW(ops.NoteChange("/metadata"), XMP_Error);
    EXPECT_THROW(ops.PrepareForSave(""), XMP_Error);
    EXPECT_THROW(ops.OpenXMP(nullptr, ""), XMP_Error);
    Meta m = Parse(Packet("<xmpMM:History>text</xmpMM:History><xmpMM:InstanceID>i</xmpMM:InstanceID>"
                          "<xmpMM:DocumentID>d</xmpMM:DocumentID>"));
    std::string before = Serialize(m);
    ops.OpenXMP(&m, "");
    ops.NoteChange("/metadata");
    try {
        ops.PrepareForSave("");
        ADD_FAILURE() << "no error";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadXMP);
    }
    EXPECT_EQ(Serialize(m), before);
}
