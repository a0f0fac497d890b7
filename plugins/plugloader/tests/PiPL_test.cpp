// PiPL records: parsing from bytes (well-formed and malformed), derived
// fields, lookups, the registry form and the dump.
#include <cstring>

#include "sdk/PiPLBuilder.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "plugloader/PiPL.h"
#include "tests/TestSupport.h"

namespace {

using namespace plugtest;
using Zq::PiPL;

template <size_t N>
std::vector<char> Bytes(const PiPLBuilder::PiPLBytes<N>& b)
{
    return std::vector<char>(reinterpret_cast<const char*>(b.data), reinterpret_cast<const char*>(b.data) + b.size);
}

QDR::InterfaceRef<PiPL> Parse(std::vector<char> bytes)
{
    auto pipl = QDR::MakeObject<PiPL>();
    pipl->SetBytes(bytes.data(), bytes.size());
    return pipl;
}

PiPLBuilder::PiPLBytes<1024> Basic()
{
    PiPLBuilder::PiPLBytes<1024> b;
    b.ListHead();
    b.Int(PiPLKey::kKind, 0x494D5054);
    b.Pascal(PiPLKey::kName, "Sharpen");
    b.Pascal(PiPLKey::kMatchName, "Acme Sharpen");
    b.Pascal(PiPLKey::kCategory, "Blur & Sharpen");
    b.Int(PiPLKey::kVersion, 4);
    b.Int(PiPLKey::kPluginVersion, 7);
    b.Int(PiPLKey::kSpecVersion, 13);
    b.Text(PiPLKey::kEntryPoint64, "main");
    return b;
}

class PiPLTest : public TempHomeTest {};

// Every field the loader and the hosts read comes out of one list; 'ePVR'
// wins over 'vers'.
TEST_F(PiPLTest, DerivesFieldsFromProperties)
{
    auto pipl = Parse(Bytes(Basic()));
    EXPECT_EQ(pipl->GetName(), u"Sharpen");
    EXPECT_EQ(pipl->GetMatchName().ToUTF16String(), u"Acme Sharpen");
    EXPECT_EQ(pipl->GetCategory(), u"Blur & Sharpen");
    EXPECT_EQ(pipl->GetKind(), 0x494D5054);
    EXPECT_EQ(pipl->GetVersion(), 7);
    EXPECT_EQ(pipl->GetSpecVersion(), 13);
    EXPECT_EQ(pipl->GetEntryPointName(), u"main");
    EXPECT_FALSE(pipl->IsEmpty());
    EXPECT_EQ(pipl->GetPropertySize(int32_t(PiPLKey::kName)), 9);
    std::vector<char> data;
    EXPECT_EQ(pipl->GetProperty(int32_t(PiPLKey::kEntryPoint64), data), 0);
    EXPECT_EQ(std::string(data.data()), "main");
    EXPECT_EQ(pipl->GetProperty(int32_t(PIPL_FOURCC('n', 'o', 'n', 'e')), data), -1);
    EXPECT_TRUE(data.empty());

    PiPLBuilder::PiPLBytes<64> versOnly;
    versOnly.ListHead().Int(PiPLKey::kVersion, 4);
    EXPECT_EQ(Parse(Bytes(versOnly))->GetVersion(), 4);
}

// A list of no properties is not empty, answers nothing, and falls back to
// the localised third-party category.
TEST_F(PiPLTest, CountZero)
{
    PiPLBuilder::PiPLBytes<16> b;
    b.ListHead();
    auto pipl = Parse(Bytes(b));
    EXPECT_FALSE(pipl->IsEmpty());
    EXPECT_EQ(pipl->GetPropertySize(int32_t(PiPLKey::kKind)), -1);
    ANIM_FilterInfo info;
    EXPECT_EQ(pipl->GetAnimFilterInfo(&info), -1);
    EXPECT_EQ(pipl->GetCategory(), u"3rd Party");
    EXPECT_TRUE(QDR::MakeObject<PiPL>()->IsEmpty());
    std::vector<char> none;
    EXPECT_THROW(PiPL::Create(none), std::out_of_range);
}

// Names with the localisation prefix are looked up; shorter texts stay.
TEST_F(PiPLTest, LocalisedName)
{
    PiPLBuilder::PiPLBytes<128> b;
    b.ListHead().Pascal(PiPLKey::kName, "$$$/Test/Name=Shown Name");
    EXPECT_EQ(Parse(Bytes(b))->GetName(), u"Shown Name");
    PiPLBuilder::PiPLBytes<128> shortName;
    shortName.ListHead().Pascal(PiPLKey::kName, "$$$");
    EXPECT_EQ(Parse(Bytes(shortName))->GetName(), u"$$$");
}

// The kind decides the match name's prefix; the old Gaussian blur is
// always obsolete.
TEST_F(PiPLTest, MatchNamePrefixByKind)
{
    struct Case {
        uint32_t kind;
        const char* matchName; // null: no 'eMNA'
        const char16_t* expected;
    };
    const Case cases[] = {
        {PiPLKind::kImageFilter, nullptr, u"GX.Plug Name"},
        {PiPLKind::kImageFilter, "Match", u"GX.Match"},
        {PiPLKind::kVideoFilter, "Match", u"CWL.Match"},
        {PiPLKind::kEffect, "Match", u"KF.Match"},
        {0x41424344, "Match", u"Match"},
    };
    for (const Case& c : cases) {
        PiPLBuilder::PiPLBytes<256> b;
        b.ListHead().Int(PiPLKey::kKind, int32_t(c.kind)).Pascal(PiPLKey::kName, "Plug Name");
        if (c.matchName)
            b.Pascal(PiPLKey::kMatchName, c.matchName);
        EXPECT_EQ(Parse(Bytes(b))->GetMatchName().ToUTF16String(), c.expected) << std::hex << c.kind;
    }
    PiPLBuilder::PiPLBytes<256> gauss;
    gauss.ListHead()
        .Int(PiPLKey::kKind, int32_t(PiPLKind::kEffect))
        .Pascal(PiPLKey::kMatchName, "KSTV Gaussian Blur")
        .Pascal(PiPLKey::kCategory, "Blur");
    auto pipl = Parse(Bytes(gauss));
    EXPECT_EQ(pipl->GetMatchName().ToUTF16String(), u"KF.KSTV Gaussian Blur");
    EXPECT_EQ(pipl->GetCategory(), u"Obsolete");
}

// Counts and lengths that point past the bytes end the walk; what came
// before stays found.
TEST_F(PiPLTest, MalformedListsStopTheWalk)
{
    auto full = Basic();
    const std::vector<char> bytes = Bytes(full);
    // Offset of the third property ('catg'): 8 + kind (20) + name (16 + 12).
    const size_t third = 8 + 20 + 28;

    std::vector<char> truncated(bytes.begin(), bytes.begin() + third + 10);
    auto a = Parse(truncated);
    EXPECT_EQ(a->GetKind(), 0x494D5054);
    EXPECT_EQ(a->GetName(), u"Sharpen");
    EXPECT_EQ(a->GetPropertySize(int32_t(PiPLKey::kCategory)), -1);

    std::vector<char> oversizedCount = bytes;
    oversizedCount[4] = char(0xFF), oversizedCount[5] = char(0xFF), oversizedCount[6] = char(0xFF),
    oversizedCount[7] = 0x7F;
    auto b = Parse(oversizedCount);
    EXPECT_EQ(b->GetEntryPointName(), u"main");
    EXPECT_EQ(b->GetPropertySize(int32_t(PIPL_FOURCC('n', 'o', 'n', 'e'))), -1);

    std::vector<char> oversizedLength = bytes;
    std::memset(&oversizedLength[third + 12], 0xFF, 4);
    auto c = Parse(oversizedLength);
    EXPECT_EQ(c->GetName(), u"Sharpen");
    EXPECT_EQ(c->GetPropertySize(int32_t(PiPLKey::kCategory)), -1);
    EXPECT_EQ(c->GetVersion(), 0);

    std::vector<char> negativeCount = bytes;
    std::memset(&negativeCount[4], 0xFF, 4);
    EXPECT_EQ(Parse(negativeCount)->GetPropertySize(int32_t(PiPLKey::kKind)), -1);

    for (size_t size : {size_t(1), size_t(7), size_t(8), size_t(23)}) {
        auto d = Parse(std::vector<char>(bytes.begin(), bytes.begin() + ptrdiff_t(size)));
        EXPECT_EQ(d->GetPropertySize(int32_t(PiPLKey::kKind)), -1) << size;
    }
}

// Filter and parameter descriptions: plain, shorter than an atom, localised
// and oversized.
TEST_F(PiPLTest, EffectDescriptions)
{
    PiPLBuilder::PiPLBytes<1024> b;
    b.ListHead();
    char filter[68] = {};
    filter[0] = 3, filter[4] = 1, filter[12] = 0x34, filter[16] = 2;
    b.Raw(PiPLKey::kAnimFilterInfo, 0, std::string_view(filter, 68));
    char plain[100] = {'G', 'a', 'i', 'n'};
    plain[32] = 9;
    b.Raw(PiPLKey::kAnimParam, 0, std::string_view(plain, 40)); // shorter than an atom
    char localized[164] = "$$$/Test/Param=Amount";
    localized[96] = 5; // lands on the atom's id
    b.Raw(PiPLKey::kAnimParam, 1, std::string_view(localized, sizeof(localized)));
    b.Raw(PiPLKey::kAnimParam, 2, std::string(120, 'x'));
    auto pipl = Parse(Bytes(b));

    ANIM_FilterInfo info;
    ASSERT_EQ(pipl->GetAnimFilterInfo(&info), 0);
    EXPECT_EQ(info.majorVersion, 3);
    EXPECT_EQ(info.minorVersion, 1);
    EXPECT_EQ(info.flags, 0x34u);
    EXPECT_EQ(info.numParameters, 2);

    ANIM_ParamAtom atom;
    std::memset(&atom, 0xAA, sizeof(atom));
    ASSERT_EQ(pipl->GetAnimParamProperty(0, &atom), 0);
    EXPECT_STREQ(atom.name, "Gain");
    EXPECT_EQ(atom.id, 9);
    EXPECT_EQ(double(atom.validMax), 0.0); // beyond the data: zero (read by value: packed)
    ASSERT_EQ(pipl->GetAnimParamProperty(1, &atom), 0);
    EXPECT_STREQ(atom.name, "Amount");
    EXPECT_EQ(atom.id, 5);
    EXPECT_EQ(pipl->GetAnimParamProperty(2, &atom), -1);
    EXPECT_EQ(pipl->GetAnimParamProperty(3, &atom), -1);
}

// Category renames per UI language; other languages keep the text.
TEST_F(PiPLTest, CategoryNormalisationTable)
{
    struct Case {
        uint16_t language;
        const char16_t* in;
        const char16_t* out;
    };
    const Case cases[] = {
        {QDR::kLanguage_German, u"weichzeichnungsfilter", u"Weich- und Scharfzeichnen"},
        {QDR::kLanguage_German, u"Weich- & Scharfzeichnen", u"Weich- und Scharfzeichnen"},
        {QDR::kLanguage_German, u"Veraltet", u"Obsolete"},
        {QDR::kLanguage_French, u"OBSOL\u00c8TE", u"Obsolete"},
        {QDR::kLanguage_French, u"Flou", u"Nettet\u00e9"},
        {QDR::kLanguage_Italian, u"Trasparenza", u"Tipo di trasparenza"},
        {QDR::kLanguage_Italian, u"Keying", u"Tipo di trasparenza"},
        {QDR::kLanguage_Japanese, u"\u30d6\u30e9\u30fc&\u30b7\u30e3\u30fc\u30d7",
         u"\u30d6\u30e9\u30fc\uff06\u30b7\u30e3\u30fc\u30d7"},
        {QDR::kLanguage_Japanese, u"\u8abf\u6574", u"\u8272\u8abf\u88dc\u6b63"},
        {QDR::kLanguage_Spanish, u"Video", u"V\u00eddeo"},
        {QDR::kLanguage_Dutch, u"Verouderd", u"Obsolete"},
        {QDR::kLanguage_Swedish, u"F\u00f6r\u00e5ldrad", u"Obsolete"},
        {QDR::kLanguage_English, u"Weichzeichnungsfilter", u"Weichzeichnungsfilter"},
        {QDR::kLanguage_German, u"Flou", u"Flou"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Zq::NormalizeLegacyCategory(c.in, c.language), c.out) << N(c.in) << " " << c.language;

    // The parse applies it for the UI language.
    PiPLBuilder::PiPLBytes<128> b;
    b.ListHead().Pascal(PiPLKey::kCategory, "weichzeichnungsfilter");
    QDR::SetLanguageString(u"de_DE");
    EXPECT_EQ(Parse(Bytes(b))->GetCategory(), u"Weich- und Scharfzeichnen");
    QDR::SetLanguageString(u"en_US");
    EXPECT_EQ(Parse(Bytes(b))->GetCategory(), u"weichzeichnungsfilter");
}

// The registry form round-trips bytes and fields; no bytes writes only
// "HasPipl" 0.
TEST_F(PiPLTest, RegistryRoundTrip)
{
    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\PiPLTest\\A"), 0);
    auto written = Parse(Bytes(Basic()));
    ASSERT_EQ(written->WriteToRegistry(key), 0);

    auto read = QDR::MakeObject<PiPL>();
    ASSERT_EQ(read->ReadFromRegistry(key), 0);
    EXPECT_EQ(read->GetBytes(), written->GetBytes());
    EXPECT_EQ(read->GetMatchName().ToUTF16String(), u"Acme Sharpen");
    EXPECT_EQ(read->GetVersion(), 7);

    QDR::RegistryKey empty;
    ASSERT_GE(empty.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\PiPLTest\\B"), 0);
    ASSERT_EQ(QDR::MakeObject<PiPL>()->WriteToRegistry(empty), 0);
    std::vector<zereviz::UTF16String> names;
    empty.GetValueNames(names);
    EXPECT_EQ(names, std::vector<zereviz::UTF16String>{u"HasPipl"});
    auto again = Parse(Bytes(Basic()));
    ASSERT_EQ(again->ReadFromRegistry(empty), 0);
    EXPECT_TRUE(again->IsEmpty());

    QDR::RegistryKey missing;
    ASSERT_GE(missing.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\PiPLTest\\C"), 0);
    EXPECT_EQ(QDR::MakeObject<PiPL>()->ReadFromRegistry(missing), QDR::kResultRegistryNotFound);
}

// The dump of an effect's list, line by line.
TEST_F(PiPLTest, DumpInfo)
{
    PiPLBuilder::PiPLBytes<512> b;
    b.ListHead()
        .Int(PiPLKey::kKind, int32_t(PiPLKind::kEffect))
        .Pascal(PiPLKey::kName, "Blur")
        .Pascal(PiPLKey::kMatchName, "Acme Blur")
        .Pascal(PiPLKey::kCategory, "Blur & Sharpen")
        .Int(PiPLKey::kPluginVersion, 2)
        .Int(PiPLKey::kSpecVersion, 13);
    char filter[68] = {};
    filter[0] = 1, filter[4] = 2, filter[14] = 1, filter[16] = 1;
    b.Raw(PiPLKey::kAnimFilterInfo, 0, std::string_view(filter, 68));
    char param[100] = {'R', 'a', 'd', 'i', 'u', 's'};
    param[32] = 7, param[36] = 2, param[58] = 0x59, param[59] = 0x40; // max 100.0
    b.Raw(PiPLKey::kAnimParam, 0, std::string_view(param, 100));

    zereviz::oUTF16StringStream out;
    Parse(Bytes(b))->DumpInfo(out);
    EXPECT_EQ(out.str(), u"Name:\tBlur\n"
                         u"MatchName:\tKF.Acme Blur\n"
                         u"Kind:\t1699105620\n"
                         u"Version:\t2\n"
                         u"SpecVersion:\t13\n"
                         u"Category:\tBlur & Sharpen\n"
                         u"ANIM_FilterInfo - MajorVersion:\t1\n"
                         u"ANIM_FilterInfo - MinorVersion:\t2\n"
                         u"ANIM_FilterInfo - Number Parameters\t1\n"
                         u"ANIM_FilterInfo - Flags:\t0x00010000\n"
                         u"Param 0\n"
                         u"Name:\tRadius\n"
                         u"ID:\t7\n"
                         u"DataType:\t2\n"
                         u"Valid Min:\t0\n"
                         u"Valid Max:\t100\n"
                         u"\n");
}

// The PiPL resource of a plug-in file: the 2-byte prefix is skipped; a
// resource too short for it gives no list.
TEST_F(PiPLTest, LoadFromResource)
{
    QDR::ModulePtr effect;
    ASSERT_EQ(QDR::Module::LoadAsData(U(FixturePath("plugloader_fixture_effect.kfx").string()), effect), 0);
    auto pipl = QDR::MakeObject<PiPL>();
    pipl->LoadFromResource(*effect);
    EXPECT_EQ(pipl->GetMatchName().ToUTF16String(), u"KF.Fixture Blur");
    EXPECT_EQ(pipl->GetEntryPointName(), u"EffectMain");

    QDR::ModulePtr tiny;
    ASSERT_EQ(QDR::Module::LoadAsData(U(FixturePath("plugloader_fixture_tinypipl.klx").string()), tiny), 0);
    auto none = QDR::MakeObject<PiPL>();
    none->LoadFromResource(*tiny);
    EXPECT_TRUE(none->IsEmpty());
}

} // namespace
