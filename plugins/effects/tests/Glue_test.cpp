// The frame the three standard effects share: their PiPLs byte for byte,
// global set-up with and without the host's services, set-down and the
// dispatcher's answer to commands it does not handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "RecordingHost.h"
#include "plugloader/PiPL.h"
#include "qelcore/String.h"
#include "sdk/PiPL.h"

namespace {

using fxtest::Code;
using fxtest::RecordingHost;

// The resource bytes, encoded here by hand from the table of values.
struct Expected {
    // Grows strictly in file order; Pad relies on its size to find the alignment, so the two
    // version bytes must go in first.
    std::vector<uint8_t> b;
    // Appends the value with its lowest byte first, whatever the byte order of the machine: 0x8040
    // becomes 40 80 00 00.
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    }
    // Writes the 16 bytes that precede each property's data. The length is that of the data alone,
    // without the padding that may follow it.
    void Head(const char (&key)[5], uint32_t length)
    {
        U32(PIPL_FOURCC('8', 'B', 'I', 'M'));
        U32(PIPL_FOURCC(key[0], key[1], key[2], key[3]));
        U32(0);
        U32(length);
    }
    void Pad()
    {
        // Counting from the end of the version, a multiple of 4 is a total size that leaves 2. An
        // already aligned size gets no padding.
        while (b.size() % 4 != 2) // the list starts after the 2-byte version
            b.push_back(0);
    }
    void Int(const char (&key)[5], uint32_t v)
    {
        Head(key, 4);
        U32(v);
    }
    // Writes a length byte, the characters and a closing zero. The stored length counts both extra
    // bytes but no padding: the 11 characters of "KSTV Motion" give 13, followed by 3 zeros. One
    // length byte limits the string to 255 characters.
    void Pascal(const char (&key)[5], const std::string& s)
    {
        Head(key, uint32_t(s.size() + 2));
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        Pad();
    }
    // Unlike Pascal there is no length byte, so "main" has length 5 with its closing zero and then
    // takes 3 bytes of padding.
    void Text(const char (&key)[5], const std::string& s)
    {
        Head(key, uint32_t(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        Pad();
    }
};

// One effect's expected values, both those stored in its file and those it reports at run time.
// The two sets of flags are kept apart because they may differ: GaussSoften.kfx stores 0x40 but
// reports 0x240.
struct EffectCase {
    const char* file;
    const char* name;
    const char* category;
    uint32_t version;
    uint32_t globalFlags;
    // Wider than the 32-bit property, so that -1 cannot be mistaken for a stored value.
    int64_t globalFlags2; // -1: absent
    const char* match;
    const char* initMessage;
    uint32_t outFlags;
    uint32_t outFlags2;
    // Compared as a whole vector, so the order in which the effect declares its formats matters
    // too.
    std::vector<uint32_t> formats;
};

const std::vector<EffectCase>& Cases()
{
    static const std::vector<EffectCase> cases{
        {"EdgeTrim.kfx",
         "$$$/Framewell/KFFilters/KFCrop/Name=Crop",
         "$$$/Framewell/FiltersAndEffects/Category/Transform=Transform",
         0x80000,
         0x8040,
         0x20,
         "KSTV KFCrop",
         "Crop could not be initialized.",
         0x8040,
         0x20,
         {Code("vuya"), Code("bgra")}},
        {"Motion.kfx",
         "$$$/Framewell/KFFilters/Motion/Name=Motion",
         "$$$/private/Framewell/FiltersAndEffects/Category/Obsolete=Obsolete",
         0x80000,
         0x04008050,
         -1,
         "KSTV Motion",
         "Motion could not be initialized.",
         0x04008050,
         0,
         {Code("VUya"), Code("BGra"), Code("Vuya"), Code("Bgra"), Code("vuya"), Code("bgra"), Code("argb")}},
        {"GaussSoften.kfx",
         "$$$/Framewell/KFFilters/KFGaussianBlur/Name=Gaussian Blur",
         "$$$/Framewell/FiltersAndEffects/Category/BlurAndSharpen=Blur & Sharpen",
         0x80602,
         0x40,
         -1,
         "KSTV Gaussian Blur 2",
         "GaussianBlur could not be initialized.",
         0x240,
         0,
         {Code("VUya"), Code("Vuya"), Code("vuya"), Code("BGra"), Code("Bgra"), Code("bgra")}},
    };
    return cases;
}

// Builds the whole resource: a 2-byte version, a zero word, the property count and then the
// properties. Their order is part of the expectation, because the result is compared byte for
// byte.
std::vector<uint8_t> ExpectedPiPL(const EffectCase& c)
{
    Expected e;
    e.b = {1, 0};
    e.U32(0);
    // Eleven properties are written for every effect; eGL2 is the twelfth and appears only when
    // the table has a value for it. The count has to agree with the calls below.
    const uint32_t count = c.globalFlags2 < 0 ? 11 : 12;
    e.U32(count);
    e.Int("kind", PIPL_FOURCC('e', 'F', 'K', 'T'));
    e.Pascal("name", c.name);
    e.Pascal("catg", c.category);
    e.Text("8664", "main");
    e.Int("ePVR", 2);
    e.Int("eSVR", 13);
    e.Int("eVER", c.version);
    // The data is only 2 bytes, so Int does not fit: the length stays 2 and Pad adds 2 more zeros.
    e.Head("eINF", 2);
    e.b.push_back(0);
    e.b.push_back(0);
    e.Pad();
    e.Int("eGLO", c.globalFlags);
    if (c.globalFlags2 >= 0)
        e.Int("eGL2", uint32_t(c.globalFlags2));
    e.Pascal("eMNA", c.match);
    e.Int("kfFL", 8);
    return e.b;
}

std::string Path(const char* file) { return std::string(QVT_EFFECTS_DIR) + "/" + file; }

// Each PiPL is the table's, byte for byte, and PlugLoader reads it back.
TEST(EffectGlue, PiPLsAreTheTablesAndReadBack)
{
    for (const EffectCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        std::vector<QDR::ResourceCollection::Resource> resources;
        ASSERT_EQ(QDR::ResourceCollection::ReadFromFile(zereviz::utility::UTF8to16(Path(c.file)), resources),
                  QDR::kSuccess);
        // Points into resources, which must stay unchanged while the pointer is in use.
        const QDR::ResourceCollection::Resource* pipl = nullptr;
        for (const auto& r : resources)
            if (r.type == u"PiPL" && r.id == kPiPLResourceID)
                pipl = &r;
        ASSERT_NE(pipl, nullptr);
        EXPECT_EQ(pipl->bytes, ExpectedPiPL(c));

        // The reader is given the list without the 2-byte version, the same point from which Pad
        // counts its alignment.
        std::vector<char> list(pipl->bytes.begin() + 2, pipl->bytes.end());
        auto read = Zq::PiPL::Create(list);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetKind(), int32_t(PiPLKind::kEffect));
        // The reader's match name carries a "KF." prefix that the stored bytes do not: "KSTV
        // Motion" reads back as "KF.KSTV Motion".
        EXPECT_EQ(read->GetMatchName().ToUTF16String(), zereviz::utility::UTF8to16(std::string("KF.") + c.match));
        EXPECT_EQ(read->GetEntryPointName(), u"main");
        EXPECT_EQ(read->GetVersion(), 2);
        EXPECT_EQ(read->GetSpecVersion(), 13);
        for (auto [key, value] :
             {std::pair{PiPLKey::kEffectGlobalFlags, c.globalFlags}, std::pair{PiPLKey::kEffectVersion, c.version}}) {
            std::vector<char> data;
            ASSERT_EQ(read->GetProperty(int32_t(key), data), 0);
            uint32_t v = 0;
            std::memcpy(&v, data.data(), 4);
            EXPECT_EQ(v, value);
        }
        // The reader answers -1 for the size of an absent property, which tells it from one that
        // is present with the value 0.
        EXPECT_EQ(read->GetPropertySize(int32_t(PiPLKey::kEffectGlobalFlags2)), c.globalFlags2 < 0 ? -1 : 4);
        // The size read back is the stored length of 2, not the 4 bytes taken up with padding.
        EXPECT_EQ(read->GetPropertySize(int32_t(PiPLKey::kEffectInfoFlags)), 2);
    }
}

// Set-up keeps the text object in a one-pointer handle, declares the flags,
// version and formats (after clearing), and set-down gives everything back.
TEST(EffectGlue, GlobalSetupAndSetdown)
{
    for (const EffectCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        // A new host for each effect starts the counters afresh, so the exact counts below belong
        // to this effect alone.
        RecordingHost host(c.file);
        ASSERT_EQ(host.Call(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_EQ(host.lastTextNumber, 4321);
        EXPECT_EQ(host.textObjectsCreated, 1);
        ASSERT_NE(fxtest::Copy(host.out.global_data), nullptr);
        // Set-down is called on the same host, so the handle made by set-up has to be in the input
        // block by then.
        EXPECT_EQ(fxtest::Copy(host.in.global_data), fxtest::Copy(host.out.global_data));
        EXPECT_EQ(host.LiveHandles(), 1);
        EXPECT_EQ(host.out.out_flags, c.outFlags);
        EXPECT_EQ(host.out.out_flags2, c.outFlags2);
        EXPECT_EQ(host.out.my_version, c.version);
        EXPECT_EQ(host.formatClears, 1);
        EXPECT_EQ(host.formats, c.formats);
        EXPECT_EQ(host.acquired, host.released);

        ASSERT_EQ(host.Call(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
        EXPECT_EQ(host.textObjectsReleased, 1);
        // Both blocks must drop the handle, or a later command could reach released memory through
        // either.
        EXPECT_EQ(fxtest::Copy(host.in.global_data), nullptr);
        EXPECT_EQ(fxtest::Copy(host.out.global_data), nullptr);
        EXPECT_EQ(host.LiveHandles(), 0);
    }
}

// The crop effect declares its background formats, "bgra" then "vuya".
TEST(EffectGlue, CropDeclaresBackgroundFormats)
{
    RecordingHost host("EdgeTrim.kfx");
    ASSERT_EQ(host.Call(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
    const std::vector<std::pair<int32_t, uint32_t>> expected{{2, Code("bgra")}, {2, Code("vuya")}};
    EXPECT_EQ(host.backgroundFormats, expected);
    host.Call(PF_Cmd_GLOBAL_SETDOWN);
}

// A failing text service or handle fails set-up with its error, the
// effect's message shown, and nothing left allocated.
TEST(EffectGlue, FailedSetupLeavesNothing)
{
    for (const EffectCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        {
            RecordingHost host(c.file);
            // An arbitrary code, which set-up must hand back unchanged rather than turn into an
            // error of its own.
            host.textObjectResult = 1234;
            EXPECT_EQ(host.Call(PF_Cmd_GLOBAL_SETUP), 1234);
            EXPECT_STREQ(host.out.return_msg, c.initMessage);
            EXPECT_EQ(host.out.out_flags & 0x100, 0x100u);
            EXPECT_EQ(fxtest::Copy(host.out.global_data), nullptr);
            EXPECT_EQ(host.LiveHandles(), 0);
            // The text object was never created, so there is nothing to release.
            EXPECT_EQ(host.textObjectsReleased, 0);
        }
        {
            // The second failure gets its own host, so that the counts and message of the first
            // cannot satisfy its checks.
            RecordingHost host(c.file);
            host.newHandleFails = true;
            EXPECT_EQ(host.Call(PF_Cmd_GLOBAL_SETUP), PF_Err_OUT_OF_MEMORY);
            EXPECT_STREQ(host.out.return_msg, c.initMessage);
            // Here the text object already exists when the handle fails, so set-up itself has to
            // release it, exactly once.
            EXPECT_EQ(host.textObjectsReleased, 1);
            EXPECT_EQ(fxtest::Copy(host.out.global_data), nullptr);
        }
    }
}

// Without the pixel-format suite set-up still succeeds, with the acquire
// message left for the host.
TEST(EffectGlue, SetupWithoutPixelFormatSuite)
{
    for (const EffectCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        RecordingHost host(c.file);
        host.missingSuites.insert("PF Pixel Format Suite");
        EXPECT_EQ(host.Call(PF_Cmd_GLOBAL_SETUP), PF_Err_NONE);
        EXPECT_STREQ(host.out.return_msg, "Not able to acquire KFFX Suite.");
        // Bit 0x100 comes with the message and is added to the usual flags: 0x8040 becomes 0x8140.
        EXPECT_EQ(host.out.out_flags, c.outFlags | 0x100);
        EXPECT_TRUE(host.formats.empty());
        // Set-up counts as successful here, so the handle exists and set-down is still needed to
        // free it.
        EXPECT_NE(fxtest::Copy(host.out.global_data), nullptr);
        host.Call(PF_Cmd_GLOBAL_SETDOWN);
        EXPECT_EQ(host.LiveHandles(), 0);
    }
}

// Commands past each effect's table and those it leaves alone answer 0 and
// touch nothing.
TEST(EffectGlue, UnhandledCommandsAnswerZero)
{
    for (const EffectCase& c : Cases()) {
        SCOPED_TRACE(c.file);
        RecordingHost host(c.file);
        // No set-up comes first, so these commands must also cope without global data. The list
        // includes a negative number and one far past the others, and all share one host, so a
        // flag or handle left by one would show.
        for (int32_t command : {0, 2, 9, 12, 16, 22, 100, -1}) {
            EXPECT_EQ(host.Call(command), PF_Err_NONE) << command;
            EXPECT_EQ(host.out.out_flags, 0u);
            EXPECT_EQ(host.LiveHandles(), 0);
        }
    }
}

} // namespace
