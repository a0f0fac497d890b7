/*
 * Checks effect types as values and in storage: equality, descriptions by language, the registry
 * cache, XML files and the types derived from pixel formats. The registry tests go through
 * WriteToRegistry and ReadFromRegistry, and look at the raw key as well where the stored form
 * matters. Names turns a list into comparable text, so most list checks are on names and order.
 * The language string is shared state that one test changes, so the fixture sets it again after
 * each test.
 */
#include <fstream>
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "ZqTestHome.h"
#include "zq/EffectType.h"

namespace zqtest {
namespace {

using Zq::EffectType;
using Zq::EffectTypeList;
using zereviz::UTF16String;

class EffectTypeTest : public ZqTest {
protected:
    // EqualityAndDescriptions switches the language to de_DE; without this the setting would carry
    // over into later tests.
    void TearDown() override
    {
        QDR::SetLanguageString(u"");
        ZqTest::TearDown();
    }
    static std::vector<UTF16String> Names(const EffectTypeList& types)
    {
        std::vector<UTF16String> names;
        for (const auto& t : types)
            names.push_back(t->GetName());
        return names;
    }
    // Lists the value names under one cache key, not their contents. A key that cannot be opened
    // gives an empty list, which fails a comparison with expected names.
    static std::vector<UTF16String> StoredValues(const char16_t* cache)
    {
        QDR::RegistryKey key;
        std::vector<UTF16String> values;
        if (key.Open(QDR::kRegistryRoot_User, QDR::GetRegistryBaseKey() + u"PluginEffectTypeCache\\" + cache) == 0)
            key.GetValueNames(values);
        return values;
    }
};

// Lists read back as written, with new objects equal to fresh ones; a
// shorter list over a longer one leaves nothing of the old tail; an empty
// list is stored as "None" and reads back empty.
TEST_F(EffectTypeTest, RegistryCacheRoundTrips)
{
    // The first read of an unknown plug-in reports false but creates its key, so the same read
    // just below succeeds with an empty list.
    EXPECT_FALSE(Zq::ReadFromRegistry("fx.never", *std::make_unique<EffectTypeList>()));
    EffectTypeList none;
    EXPECT_TRUE(Zq::ReadFromRegistry("fx.never", none)) << "the first read made the key";
    EXPECT_TRUE(none.empty());

    // The lengths run 3, 2, 0, 1 on the same key, so each shorter list is written over a longer
    // one, and the last follows the empty list.
    const std::vector<std::vector<UTF16String>> writes = {
        {u"Accelerated", u"32-bit", u"YUV"}, {u"YUV", u"32-bit"}, {}, {u"Accelerated"}};
    for (const auto& names : writes) {
        EffectTypeList list;
        // Any name other than the two tested here yields the accelerated type.
        for (const auto& name : names)
            list.push_back(name == u"YUV"      ? Zq::GetYUVEffectType()
                           : name == u"32-bit" ? Zq::Get32BitEffectType()
                                               : Zq::GetAcceleratedTimeEffectType());
        Zq::WriteToRegistry("fx.plugin", list);
        EffectTypeList read;
        EXPECT_TRUE(Zq::ReadFromRegistry("fx.plugin", read));
        EXPECT_EQ(Names(read), names);
        // Bounded by both sizes, so a list of the wrong length is reported by the name check above
        // and is not read past its end.
        for (size_t i = 0; i < read.size() && i < list.size(); ++i) {
            EXPECT_TRUE(*read[i] == *list[i]);
            // Equal in value but a different object: the read builds its own types and does not
            // hand back those that were written.
            EXPECT_NE(read[i].Get(), list[i].Get());
        }
    }
    // The last write held one type, so one value remains; the numbered values 1 and 2 from the
    // first write must be gone.
    EXPECT_EQ(StoredValues(u"fx.plugin"), (std::vector<UTF16String>{u"Effect Types0"}));
}

// Only exact names are known; anything else, "None" included, is skipped.
TEST_F(EffectTypeTest, UnknownStoredNamesAreSkipped)
{
    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, QDR::GetRegistryBaseKey() + u"PluginEffectTypeCache\\fx.case"), 0);
    // The stored name must match in case, although operator== on two types folds it.
    key.SetValue(u"Effect Types0", u"yuv");
    key.SetValue(u"Effect Types1", u"None");
    key.SetValue(u"Effect Types2", u"YUV");
    EffectTypeList read;
    EXPECT_TRUE(Zq::ReadFromRegistry("fx.case", read));
    EXPECT_EQ(Names(read), (std::vector<UTF16String>{u"YUV"}));
}

// Equality: GUID and case-folded name; descriptions fall back to en_US,
// then the first language.
TEST_F(EffectTypeTest, EqualityAndDescriptions)
{
    const auto guid = Zq::kYUVEffectTypeGuid;
    // b differs from a in name case and description and still equals it; c differs from a in the
    // GUID alone and does not.
    EffectType a(guid, u"YUV", u"x"), b(guid, u"yuv", u"y"), c(Zq::k32BitEffectTypeGuid, u"YUV", u"x");
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);

    // Neither map below holds de_DE, so the lookup must fall back: to fr_FR while it is the sole
    // entry, then to en_US although fr_FR is still there.
    QDR::SetLanguageString(u"de_DE");
    EffectType t;
    EXPECT_EQ(t.GetDescription(), u"");
    t.SetDescriptions({{u"fr_FR", u"français"}});
    EXPECT_EQ(t.GetDescription(), u"français");
    t.SetDescriptions({{u"fr_FR", u"français"}, {u"en_US", u"english"}});
    EXPECT_EQ(t.GetDescription(), u"english");
    // A description set without naming a language now wins over the en_US fallback.
    t.SetDescription(u"deutsch");
    EXPECT_EQ(t.GetDescription(), u"deutsch");
    EXPECT_EQ(Zq::GetYUVEffectType()->GetDescription(), u"YUV Effects");
}

// A saved type reads back whole; match names come back sorted and without
// duplicates, and an empty type writes no lists.
TEST_F(EffectTypeTest, SaveAndLoad)
{
    EffectType t(Zq::k32BitEffectTypeGuid, u"32-bit", u"color");
    t.SetDescriptions({{u"en_US", u"Colour"}, {u"ja_JP", u"色"}});
    t.SetMatchNames({u"b", u"a", u"b"});
    const UTF16String path = U16(mHome / "type.xml");
    t.Save(path);
    auto loaded = EffectType::Load(path);
    // Equality looks at GUID and name alone, so descriptions and match names need their own checks
    // below.
    EXPECT_TRUE(*loaded == t);
    EXPECT_EQ(loaded->GetDescriptions(), t.GetDescriptions());
    EXPECT_EQ(loaded->GetMatchNames(), (EffectType::MatchNames{u"a", u"b"}));

    EffectType empty;
    empty.Save(U16(mHome / "empty.xml"));
    // Searches the raw text, because the point is that the elements are absent from the file, not
    // that they load as empty.
    std::ifstream in(mHome / "empty.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Descriptions"), std::string::npos);
    EXPECT_EQ(text.find("MatchNames"), std::string::npos);
    // Loading a file that does not exist gives a type equal to a default one and does not throw.
    EXPECT_TRUE(*EffectType::Load(U16(mHome / "missing.xml")) == empty);
}

// Version 0 is refused; a language stored twice is a map insertion failure.
TEST_F(EffectTypeTest, SerializeInRefusals)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    auto root = writer->GetDataWriter();
    auto list = root->CreateChildWriter("Descriptions");
    // Both items sit at different indexes but carry the same language, which makes the second
    // insertion fail.
    for (uint32_t i = 0; i < 2; ++i) {
        auto item = list->CreateChildWriter("DescriptionItem", i);
        item->WriteValue("First", BE::SerializeableValue<UTF16String>(u"en_US"));
        item->WriteValue("Second", BE::SerializeableValue<UTF16String>(u"text"));
    }
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    reader->SetAllowedClasses({});
    ASSERT_GE(reader->ReadFromText(writer->GetText()), 0);
    EffectType t;
    EXPECT_THROW(t.SerializeIn(0, *reader->GetDataReader().Get()), BE::exIncomingObjectVersionTooOld);
    EXPECT_THROW(t.SerializeIn(1, *reader->GetDataReader().Get()), BE::exMapInsertionFailure);
    // The item read before the failure stays: a throw from SerializeIn does not roll the map back.
    EXPECT_EQ(t.GetDescriptions().size(), 1u);
}

// YUV formats give the YUV type, 32-bit float ones the 32-bit type, in that
// order and once each per call.
TEST_F(EffectTypeTest, PixelFormatEffects)
{
    using qelmediatypes::PixelFormat;
    using qelmediatypes::PixelFormatProperties;
    // Both yuv formats set bit 0 and neither rgb one does; both float formats carry 5u << 1 where
    // the 8-bit ones carry 1u << 1.
    const PixelFormat rgb8(1, PixelFormatProperties(1u << 1));
    const PixelFormat yuv8(2, PixelFormatProperties(1u | (1u << 1)));
    const PixelFormat rgbFloat(3, PixelFormatProperties(5u << 1 | 1u << 4));
    const PixelFormat yuvFloat(4, PixelFormatProperties(1u | 5u << 1));
    // The expected names are those added by the call, without the entry already in the list.
    struct Case {
        std::vector<PixelFormat> formats;
        std::vector<UTF16String> expected;
    };
    // A repeated yuv8 adds YUV once, and rgbFloat ahead of yuv8 still gives YUV first, so the
    // order does not follow the formats.
    const Case cases[] = {{{}, {}},
                          {{rgb8}, {}},
                          {{yuv8, rgb8, yuv8}, {u"YUV"}},
                          {{rgbFloat}, {u"32-bit"}},
                          {{rgbFloat, yuv8}, {u"YUV", u"32-bit"}},
                          {{yuvFloat}, {u"YUV", u"32-bit"}}};
    for (const Case& c : cases) {
        // Starting with one entry shows that the call appends and keeps what was there.
        EffectTypeList types{Zq::GetAcceleratedTimeEffectType()};
        Zq::AddPixelFormatEffects(c.formats, types);
        std::vector<UTF16String> expected{u"Accelerated"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(Names(types), expected);
    }
}

} // namespace
} // namespace zqtest
