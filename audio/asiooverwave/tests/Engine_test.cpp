// Channel lists, names and buffers over device lists the tests write, and
// the DirectSound long names from the system folder.
#include "DriverFixture.h"

namespace aow_test {
namespace {

struct ChannelCase {
    const char* what;
    std::string list;
    int appType;
    std::vector<std::string> inputs, outputs; // names once buffers exist
};

// The lists the host sees, with their names, over one table of device lists.
TEST_F(DriverTest, ChannelListsAndNames)
{
    const ChannelCase cases[] = {
        {"no output device",
         Null("input", "Mic", 1),
         5,
         {"Mic"},
         {"Null Device - 1", "Null Device - 2", "Null Device - 3", "Null Device - 4", "Null Device - 5",
          "Null Device - 6", "Null Device - 7", "Null Device - 8"}},
        {"mono and stereo",
         Null("output", "Mono Out", 1, " preferred\n") + Null("output", "Stereo", 2),
         5,
         {},
         {"Mono Out"}},
        {"second input current",
         Null("input", "First In", 2) + Null("input", "Second In", 2, " preferred\n") + Null("output", "Out", 2),
         5,
         {"Second In - 1", "Second In - 2"},
         {"Out - 1", "Out - 2"}},
        {"no inputs for type 3", Null("input", "Mic", 2) + Null("output", "Out", 1), 3, {}, {"Out"}},
        {"no inputs for type 1", Null("input", "Mic", 2) + Null("output", "Out", 1), 1, {}, {"Out"}},
    };
    for (const ChannelCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteList(c.list);
        KLX::SetApplicationType(c.appType);
        OpenDriver();
        int32_t in = -1, out = -1;
        EXPECT_EQ(driver->getChannels(&in, &out), 0);
        EXPECT_EQ(in, int32_t(c.inputs.size()));
        EXPECT_EQ(out, int32_t(c.outputs.size()));
        // Before buffers exist every name is empty and every rate from
        // 32000 up is taken.
        if (out > 0) {
            EXPECT_EQ(ChannelName(false, 0), "");
        }
        EXPECT_EQ(driver->canSampleRate(32000.0), 0);
        EXPECT_EQ(driver->canSampleRate(2000000.0), 0);
        CreateAll(256);
        for (size_t k = 0; k < c.inputs.size(); ++k)
            EXPECT_EQ(ChannelName(true, int32_t(k)), c.inputs[k]);
        for (size_t k = 0; k < c.outputs.size(); ++k)
            EXPECT_EQ(ChannelName(false, int32_t(k)), c.outputs[k]);
        EXPECT_EQ(ChannelName(false, out + 3), "");
        driver->disposeBuffers();
        ReleaseDriver();
    }
}

// Two enabled inputs, the second current: its channels come first, and
// each channel is named for the device channel behind its buffer.
TEST_F(DriverTest, CurrentInputDeviceComesFirst)
{
    WriteList(Null("input", "A", 2) + Null("input", "B", 1, " preferred\n") + Null("output", "Out", 2));
    // The stored record enables both inputs.
    host.haveStored = true;
    host.stored.assign(28 + 2 * 256 + 256, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(host.stored.data() + at, &v, 4); };
    put(0, 4);
    put(4, 256);
    put(8, 16);
    put(12, 16);
    put(16, 1);
    std::memcpy(host.stored.data() + 20, "Out", 3);
    put(276, 2);
    std::memcpy(host.stored.data() + 280, "A", 1);
    std::memcpy(host.stored.data() + 536, "B", 1);
    OpenDriver();
    CreateAll(256);
    EXPECT_EQ(ChannelName(true, 0), "B");
    EXPECT_EQ(ChannelName(true, 1), "A - 1");
    EXPECT_EQ(ChannelName(true, 2), "A - 2");
    const auto& inputs = Engine().Channels(true);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_EQ(inputs[0].deviceIndex, 1);
    EXPECT_EQ(inputs[1].deviceIndex, 0);
}

// A long name in the 32-byte field; the full name goes to the host through
// its channel-name message.
TEST_F(DriverTest, LongChannelNameIsFitted)
{
    WriteList(Null("output", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", 1));
    OpenDriver();
    CreateAll(256);
    EXPECT_EQ(ChannelName(false, 0), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    // Through the template a stereo device's name grows past the field.
    WriteList(Null("output", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk", 2));
    driver->disposeBuffers();
    ReleaseDriver();
    OpenDriver();
    CreateAll(256);
    host.longNames.clear();
    const std::string name = ChannelName(false, 1);
    EXPECT_EQ(name.size(), 31u);
    EXPECT_EQ(name.substr(0, 9), "ABCDEFGHI");
    EXPECT_EQ(name.substr(9, 3), "...");
    EXPECT_EQ(name.substr(name.size() - 3), "- 2");
    ASSERT_EQ(host.longNames.size(), 1u);
    EXPECT_EQ(host.longNames[0].first, 1);
    EXPECT_EQ(host.longNames[0].second, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde - 2");
}

// Buffers: strides on 16 bytes; too many buffers, or a channel number
// outside its list, fail with -994.
TEST_F(DriverTest, BufferSizesAndRefusals)
{
    asiooverwave::DoubleBuffer b;
    ASSERT_TRUE(b.Allocate(500, 2));
    EXPECT_EQ(b.HalfSize(), 1000u);
    EXPECT_EQ(b.TotalSize(), 2016u);
    EXPECT_EQ(static_cast<char*>(b.Half(1)) - static_cast<char*>(b.Half(0)), 1008);
    EXPECT_EQ(b.Half(2), nullptr);
    ASSERT_TRUE(b.Allocate(512, 2));
    EXPECT_EQ(b.TotalSize(), 2048u);
    const auto* bytes = static_cast<const unsigned char*>(b.Half(0));
    EXPECT_TRUE(std::all_of(bytes, bytes + 2048, [](unsigned char c) { return c == 0; }));

    WriteList(Null("output", "Out", 2));
    OpenDriver();
    std::vector<ASIOBufferInfo> three = {{ASIOFalse, 0, {}}, {ASIOFalse, 1, {}}, {ASIOFalse, 1, {}}};
    EXPECT_EQ(driver->createBuffers(three.data(), 3, 256, &host.callbacks), -994);
    std::vector<ASIOBufferInfo> outside = {{ASIOFalse, 2, {}}};
    EXPECT_EQ(driver->createBuffers(outside.data(), 1, 256, &host.callbacks), -994);
    std::vector<ASIOBufferInfo> noInput = {{ASIOTrue, 0, {}}};
    EXPECT_EQ(driver->createBuffers(noInput.data(), 1, 256, &host.callbacks), -994);
    std::vector<ASIOBufferInfo> good = {{ASIOFalse, 1, {}}, {ASIOFalse, 0, {}}};
    ASSERT_EQ(driver->createBuffers(good.data(), 2, 256, &host.callbacks), 0);
    EXPECT_NE(good[0].buffers[0], nullptr);
    EXPECT_NE(good[0].buffers[1], nullptr);
    // Sorted by channel: output 0 (buffer 1) before output 1 (buffer 0).
    ASSERT_EQ(Engine().Entries().size(), 2u);
    EXPECT_EQ(Engine().Entries()[0].bufferIndex, 1);
    EXPECT_EQ(ChannelName(false, 0), "Out - 1");
}

// With the DirectSound library in the system folder, a name cut at 31
// units is listed whole with DirectSound's channel count; without the
// library, or with one lacking an export, the wave name and count stay.
TEST_F(DriverTest, DirectSoundLongNames)
{
    const std::string full = "Speakers (High Definition Audio Device on the Front Panel)";
    WriteList(Null("output", full, 4, " longname " + full + "\n dschannels 1\n"));
    struct Case {
        const char* what;
        const char* library;
        std::string name;
        int32_t outputs;
    };
    const Case cases[] = {
        {"library present", AOW_DSOUND_DIR, full, 1},
        {"no library", nullptr, full.substr(0, 31), 4},
        {"library without the enumeration", AOW_DSOUND_NOENUM_DIR, full.substr(0, 31), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(root + "/system/dsound.dll", ec);
        if (c.library)
            fs::copy_file(std::string(c.library) + "/dsound.dll", root + "/system/dsound.dll");
        OpenDriver();
        int32_t in = 0, out = 0;
        driver->getChannels(&in, &out);
        EXPECT_EQ(out, c.outputs);
        EXPECT_EQ(zereviz::utility::UTF16to8(Engine().Settings().GetOutputDeviceName(0)), c.name);
        ReleaseDriver();
    }
}

} // namespace
} // namespace aow_test
