// The settings object and its stored record: defaults, clamping, types,
// device marks, the record's bytes, old, new and damaged records, and the
// names of absent devices.
#include <gtest/gtest.h>

#include <cstring>

#include "WdmSettingsData.h"

namespace {

using namespace asiooverwave;

WdmSettingsData& S(const IAsioOverWaveSettingsDialogDataExchangeRef& r)
{
    return *WdmSettingsData::From(r.Get_NoThrow());
}

void Put(std::vector<uint8_t>& b, size_t offset, uint32_t v)
{
    if (b.size() < offset + 4)
        b.resize(offset + 4, 0);
    std::memcpy(b.data() + offset, &v, 4);
}

void PutName(std::vector<uint8_t>& b, size_t offset, const std::string& name, bool terminate = true)
{
    if (b.size() < offset + 256)
        b.resize(offset + 256, 0);
    std::memset(b.data() + offset, terminate ? 0 : 'x', 256);
    std::memcpy(b.data() + offset, name.data(), name.size());
}

IAsioOverWaveSettingsDialogDataExchangeRef Defaults()
{
    auto ref = WdmSettingsData::Create();
    ref->SetBufferSizeLimits(256, 8192, 2048, 256);
    ref->ClampBufferSize(2048);
    return ref;
}

// The interface answers its own and the base identifier only.
TEST(SettingsData, InterfaceIdentifiersAndCount)
{
    auto ref = WdmSettingsData::Create();
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(ref->QueryInterface(IAsioOverWaveSettingsDialogDataExchange::kIID, &out), 0);
    EXPECT_EQ(out, ref.Get_NoThrow());
    static_cast<QDR::QDRUnknown*>(out)->Release();
    EXPECT_EQ(ref->QueryInterface(QDR::QDRUnknown::kIID, &out), 0);
    static_cast<QDR::QDRUnknown*>(out)->Release();
    EXPECT_EQ(ref->QueryInterface(QDR::IID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ref->AddRef(), 2u);
    EXPECT_EQ(ref->Release(), 1u);
}

// Clamping, sample types and the device and channel operations at their
// edges, as one table of checks.
TEST(SettingsData, OperationsAtTheirEdges)
{
    auto ref = Defaults();
    struct Clamp {
        int32_t in, out;
    };
    for (Clamp c : {Clamp{100, 256}, Clamp{10000, 8192}, Clamp{300, 300}}) {
        ref->ClampBufferSize(c.in);
        EXPECT_EQ(ref->GetBufferSize(), c.out) << c.in;
    }
    EXPECT_EQ(ref->SetSampleType(true, 18), 16);
    EXPECT_EQ(ref->GetSampleType(true), 16);
    EXPECT_EQ(ref->SetSampleType(false, 19), 19);
    EXPECT_EQ(ref->GetSampleType(false), 19);
    EXPECT_EQ(ref->GetSampleType(true), 16);

    EXPECT_EQ(ref->AddOutputDevice(u"A", false), 0);
    EXPECT_EQ(ref->AddOutputDevice(u"B", true), 1);
    EXPECT_EQ(ref->GetCurrentOutputDevice(), 0);
    EXPECT_EQ(ref->SetCurrentOutputDevice(1), 2);
    EXPECT_EQ(ref->SetCurrentOutputDevice(2), 2); // the count: nothing changes
    EXPECT_EQ(ref->GetCurrentOutputDevice(), 1);
    EXPECT_EQ(ref->GetOutputDeviceName(2), u"");
    EXPECT_FALSE(ref->GetOutputDeviceEnabled(-1));
    ref->SetOutputDeviceEnabled(5, true); // out of range: nothing
    EXPECT_EQ(ref->AddOutputChannel(2, u"x", true), -1);
    EXPECT_EQ(ref->AddOutputChannel(0, u"L", true), 0);
    EXPECT_EQ(ref->AddOutputChannel(0, u"R", false), 1);
    EXPECT_EQ(ref->GetOutputChannelCount(0), 2);
    EXPECT_EQ(ref->GetOutputChannelName(0, 1), u"R");
    EXPECT_EQ(ref->GetOutputChannelName(0, 2), u"");
    EXPECT_EQ(ref->GetOutputChannelCount(9), 0);

    // One device per direction keeps only the current one enabled.
    ref->SetOutputDeviceEnabled(0, true);
    ref->SetSingleDevicePerDirection(true);
    EXPECT_FALSE(ref->GetOutputDeviceEnabled(0));
    EXPECT_TRUE(ref->GetOutputDeviceEnabled(1));
}

// Copying takes devices, sizes and types, not the view flags or names.
TEST(SettingsData, CopyFromTakesSettingsNotViewFlags)
{
    auto a = Defaults(), b = WdmSettingsData::Create();
    a->AddInputDevice(u"Mic", true);
    a->AddInputChannel(0, u"c", true);
    a->SetFirstTabHidden(true);
    a->SetFirstTabFrontmost(true);
    a->SetCancelled(true);
    S(b).CopyFrom(a);
    EXPECT_EQ(b->GetInputDeviceCount(), 1);
    EXPECT_EQ(b->GetInputChannelCount(0), 1);
    EXPECT_EQ(b->GetBufferSize(), 2048);
    EXPECT_TRUE(b->GetFirstTabFrontmost());
    EXPECT_TRUE(b->GetCancelled());
    EXPECT_FALSE(b->GetFirstTabHidden());
    EXPECT_THROW(S(b).CopyFrom(nullptr), QDR::NullInterfaceException);
}

// Two enabled outputs and no inputs: 540 bytes, M at 532, the flag at 536.
TEST(SettingsData, RecordLayout)
{
    auto ref = Defaults();
    ref->AddOutputDevice(u"Zeta", true);
    ref->AddOutputDevice(u"Alpha", true);
    ref->AddOutputDevice(u"Off", false);
    ref->SetFirstTabFrontmost(true);
    ref->SetSampleType(false, 19);
    std::vector<uint8_t> sent;
    S(ref).SaveStored([&](int32_t sel, int32_t value, void* msg, void*) {
        EXPECT_EQ(sel, 0x10003);
        sent.assign(static_cast<uint8_t*>(msg), static_cast<uint8_t*>(msg) + value);
        return 0;
    });
    ASSERT_EQ(sent.size(), 540u);
    std::vector<uint8_t> expected;
    Put(expected, 0, 4);
    Put(expected, 4, 2048);
    Put(expected, 8, 19);
    Put(expected, 12, 16);
    Put(expected, 16, 2);
    PutName(expected, 20, "Alpha"); // unsigned byte order
    PutName(expected, 276, "Zeta");
    Put(expected, 532, 0);
    Put(expected, 536, 1);
    EXPECT_EQ(sent, expected);
}

// Applying records: new versions are ignored, old ones restore size and
// types only, unknown types become 16, sizes are clamped; a name of a
// device that is absent stays and enables the device when it returns.
TEST(SettingsData, ApplyingRecords)
{
    struct Case {
        const char* what;
        uint32_t version, size, outType, inType;
        int32_t wantSize, wantOut, wantIn;
        bool wantEnabled;
    };
    const Case cases[] = {
        {"version 5 ignored", 5, 512, 19, 19, 2048, 16, 16, false},
        {"version 3: size and types", 3, 512, 19, 18, 512, 19, 16, false},
        {"version 4 whole", 4, 50000, 18, 19, 8192, 16, 19, true},
    };
    for (const Case& c : cases) {
        auto ref = Defaults();
        ref->AddOutputDevice(u"Speakers", false);
        std::vector<uint8_t> r;
        Put(r, 0, c.version);
        Put(r, 4, c.size);
        Put(r, 8, c.outType);
        Put(r, 12, c.inType);
        Put(r, 16, 1);
        PutName(r, 20, "Speakers");
        Put(r, 276, 0);
        Put(r, 280, 0);
        S(ref).ApplyRecord(r.data(), r.size());
        EXPECT_EQ(ref->GetBufferSize(), c.wantSize) << c.what;
        EXPECT_EQ(ref->GetSampleType(false), c.wantOut) << c.what;
        EXPECT_EQ(ref->GetSampleType(true), c.wantIn) << c.what;
        EXPECT_EQ(ref->GetOutputDeviceEnabled(0), c.wantEnabled) << c.what;
    }

    // The name of a device that is not there survives the next save.
    auto ref = Defaults();
    ref->AddOutputDevice(u"Speakers", false);
    std::vector<uint8_t> r;
    Put(r, 0, 4);
    Put(r, 4, 2048);
    Put(r, 8, 16);
    Put(r, 12, 16);
    Put(r, 16, 1);
    PutName(r, 20, "USB Headset");
    Put(r, 276, 0);
    Put(r, 280, 0);
    S(ref).ApplyRecord(r.data(), r.size());
    ref->SetOutputDeviceEnabled(0, true);
    std::vector<uint8_t> sent;
    S(ref).SaveStored([&](int32_t, int32_t value, void* msg, void*) {
        sent.assign(static_cast<uint8_t*>(msg), static_cast<uint8_t*>(msg) + value);
        return 0;
    });
    auto back = Defaults();
    back->AddOutputDevice(u"USB Headset", false);
    back->AddOutputDevice(u"Speakers", false);
    S(back).ApplyRecord(sent.data(), sent.size());
    EXPECT_TRUE(back->GetOutputDeviceEnabled(0));
    EXPECT_TRUE(back->GetOutputDeviceEnabled(1));
}

// A damaged record: counts beyond its length read only the names that are
// there (later fields keep their values), and a name without a zero is
// its first 255 bytes.
TEST(SettingsData, DamagedRecordsStayInsideTheirLength)
{
    auto ref = Defaults();
    ref->AddOutputDevice(u"One", false);
    ref->AddInputDevice(u"Mic", true);
    ref->SetFirstTabFrontmost(true);
    std::vector<uint8_t> r;
    Put(r, 0, 4);
    Put(r, 4, 1024);
    Put(r, 8, 16);
    Put(r, 12, 16);
    Put(r, 16, 10);
    PutName(r, 20, "One");
    r.resize(300, 0);
    S(ref).ApplyRecord(r.data(), r.size());
    EXPECT_EQ(ref->GetBufferSize(), 1024);
    EXPECT_TRUE(ref->GetOutputDeviceEnabled(0));
    EXPECT_TRUE(ref->GetFirstTabFrontmost()); // never reached: kept
    EXPECT_EQ(S(ref).EnabledInputNames().size(), 0u);

    const std::string longName(300, 'y');
    auto unterminated = Defaults();
    unterminated->AddOutputDevice(zereviz::utility::UTF8to16(longName), false);
    std::vector<uint8_t> u;
    Put(u, 0, 4);
    Put(u, 4, 2048);
    Put(u, 8, 16);
    Put(u, 12, 16);
    Put(u, 16, 1);
    u.resize(20 + 256, 'y');
    Put(u, 276, 0);
    Put(u, 280, 0);
    S(unterminated).ApplyRecord(u.data(), u.size());
    ASSERT_EQ(S(unterminated).EnabledOutputNames().size(), 1u);
    EXPECT_EQ(*S(unterminated).EnabledOutputNames().begin(), std::string(255, 'y'));

    // Too short for anything: nothing changes and nothing is read.
    auto tiny = Defaults();
    const uint8_t two[2] = {4, 0};
    S(tiny).ApplyRecord(two, sizeof(two));
    EXPECT_EQ(tiny->GetBufferSize(), 2048);
}

// Fitting texts: short ones stay, long ones keep a third, the ellipsis and
// the end, and the UTF-8 never passes the limit.
TEST(SettingsData, FitText)
{
    EXPECT_EQ(FitText(32, u"Speakers"), "Speakers");
    const UTF16String forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    const std::string fitted = FitText(32, forty);
    EXPECT_EQ(fitted, "ABCDEFGHI...VWXYZabcdefghijklmn");
    EXPECT_EQ(fitted.size(), 31u);
    // Two-byte characters: cut to 31 bytes.
    const std::string wide = FitText(32, UTF16String(31, u'\u00e9'));
    EXPECT_EQ(wide.size(), 31u);
}

} // namespace
