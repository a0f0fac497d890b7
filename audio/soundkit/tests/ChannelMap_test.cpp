// Channel maps in the Backend's preferences: identity maps stored on first
// read, keys per driver and channel, prefixes per layout.
#include "SoundKitFixture.h"
#include "qelcore/Error.h"
#include "soundkit/ChannelMap.h"

namespace soundkit_test {
namespace {

using Zq::ChannelMapInput;
using Zq::ChannelMapOutput;

class ChannelMapTest : public SoundKitTest {
protected:
    bool Stored(const UTF16String& key, uint32_t& value)
    {
        BE::SerializeableValue<uint32_t> v;
        if (!Prefs()->GetValue(QDR::ImmutableString::CreateDynamic(key), v))
            return false;
        value = v.GetValue();
        return true;
    }
};

// A never-stored map reads as the identity and is stored then.
TEST_F(ChannelMapTest, IdentityIsStoredOnFirstRead)
{
    auto map = QDR::MakeObject<ChannelMapOutput>();
    EXPECT_EQ(map->GetChannelMap(Kvx::kAudioChannelType_Stereo, u"X"), (std::vector<uint32_t>{0, 1}));
    for (uint32_t c = 0; c < 2; ++c) {
        uint32_t v = 99;
        ASSERT_TRUE(Stored(map->MakeKey(Kvx::kAudioChannelType_Stereo, u"X", c), v));
        EXPECT_EQ(v, c);
    }
    EXPECT_EQ(map->GetChannelMap(Kvx::kAudioChannelType_Stereo, u"X"), (std::vector<uint32_t>{0, 1}));
}

// A stored map reads back; another layout of the same driver keeps its own
// keys (same hash part, another prefix).
TEST_F(ChannelMapTest, SetThenGet)
{
    auto map = QDR::MakeObject<ChannelMapOutput>();
    map->SetChannelMap({1, 0}, Kvx::kAudioChannelType_Stereo, u"X");
    EXPECT_EQ(map->GetChannelMap(Kvx::kAudioChannelType_Stereo, u"X"), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(map->GetChannelMap(Kvx::kAudioChannelType_Mono, u"X"), (std::vector<uint32_t>{0}));
    const UTF16String mono = map->MakeKey(Kvx::kAudioChannelType_Mono, u"X", 0);
    const UTF16String stereo = map->MakeKey(Kvx::kAudioChannelType_Stereo, u"X", 0);
    EXPECT_EQ(mono.substr(mono.size() - 36), stereo.substr(stereo.size() - 36));
    EXPECT_NE(mono, stereo);
    // The input map is a different set of keys.
    auto input = QDR::MakeObject<ChannelMapInput>();
    EXPECT_EQ(input->GetChannelMap(Kvx::kAudioChannelType_Stereo, u"X"), (std::vector<uint32_t>{0, 1}));
}

// Keys per layout: prefix and channel GUID; a 16-channel input map's keys
// are the bare GUIDs; names differing in case differ.
TEST_F(ChannelMapTest, Keys)
{
    auto out = QDR::MakeObject<ChannelMapOutput>();
    auto in = QDR::MakeObject<ChannelMapInput>();
    struct Case {
        Zq::ChannelMapBase* map;
        Kvx::AudioChannelType type;
        const char16_t* prefix;
        uint32_t count;
    };
    const Case cases[] = {
        {out.Get(), Kvx::kAudioChannelType_Mono, u"Zq.Audio.ChannelMap.Output.Mono.", 1},
        {out.Get(), Kvx::kAudioChannelType_51, u"Zq.Audio.ChannelMap.Output.FiveOne.", 6},
        {out.Get(), Kvx::kAudioChannelType_16Channel, u"Zq.Audio.ChannelMap.Output.16Channel.", 16},
        {in.Get(), Kvx::kAudioChannelType_Stereo, u"Zq.Audio.ChannelMap.Input.Stereo.", 2},
        {in.Get(), Kvx::kAudioChannelType_16Channel, u"", 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zereviz::utility::UTF16to8(c.prefix));
        auto* face = dynamic_cast<BE::IChannelMap*>(c.map);
        ASSERT_EQ(face->GetChannelMap(c.type, u"Card").size(), c.count);
        for (uint32_t ch = 0; ch < c.count; ++ch) {
            const UTF16String key = UTF16String(c.prefix) + Zq::ChannelMapBase::ChannelGuid(u"Card", ch).AsString();
            EXPECT_EQ(c.map->MakeKey(c.type, u"Card", ch), key);
            uint32_t v = 99;
            EXPECT_TRUE(Stored(key, v));
            EXPECT_EQ(v, ch);
        }
    }
    EXPECT_NE(Zq::ChannelMapBase::ChannelGuid(u"card", 0), Zq::ChannelMapBase::ChannelGuid(u"Card", 0));
    EXPECT_NE(Zq::ChannelMapBase::ChannelGuid(u"Card", 1), Zq::ChannelMapBase::ChannelGuid(u"Card", 0));
    EXPECT_EQ(Zq::ChannelMapBase::ChannelGuid(u"Card", 3), Zq::ChannelMapBase::ChannelGuid(u"Card", 3));
}

// Contracts: an unknown layout, an empty driver name on writing, a map too
// short for its layout; an empty name reads as the identity untouched.
TEST_F(ChannelMapTest, Contracts)
{
    auto map = QDR::MakeObject<ChannelMapOutput>();
    EXPECT_THROW(map->GetChannelMap(4, u"X"), zereviz::config::Exception);
    EXPECT_THROW(map->SetChannelMap({0, 1}, Kvx::kAudioChannelType_Stereo, u""), zereviz::config::Exception);
    EXPECT_THROW(map->SetChannelMap({0}, Kvx::kAudioChannelType_Stereo, u"X"), zereviz::config::Exception);
    EXPECT_EQ(map->GetChannelMap(Kvx::kAudioChannelType_51, u""), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    uint32_t v;
    EXPECT_FALSE(Stored(map->MakeKey(Kvx::kAudioChannelType_51, u"", 0), v));
    // Without the Backend there is nowhere to read from.
    BE::Shutdown();
    EXPECT_THROW(map->GetChannelMap(Kvx::kAudioChannelType_Stereo, u"X"), QDR::NullInterfaceException);
    BE::Initialize();
}

} // namespace
} // namespace soundkit_test
