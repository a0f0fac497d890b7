/*
 * Keeps, per driver name and channel layout, which device channel carries each logical channel,
 * stored as one preference entry per channel. ReadMap and WriteMap build the same key through
 * MakeKey: a prefix from the derived input or output class, then a Guid hashed from the driver
 * name and channel number. ReadMap fills gaps with the identity map and stores it, so entries
 * exist after a first read.
 */
#include "soundkit/ChannelMap.h"

#include <cstring>

#include "BE/Backend.h"
#include "QDR/MixHash.h"
#include "qelcore/Error.h"

namespace Zq {

namespace {

constexpr const char* kSource = "Src/ChannelMapBase";
constexpr char kSeed[] = "Zq.ChannelMapBase.DriverNameBaseHash";

bool IsKnownType(Kvx::AudioChannelType t)
{
    return t == Kvx::kAudioChannelType_Mono || t == Kvx::kAudioChannelType_Stereo || t == Kvx::kAudioChannelType_51 ||
           t == Kvx::kAudioChannelType_16Channel;
}

void CheckType(Kvx::AudioChannelType t)
{
    zereviz::config::CheckInputContract(
        IsKnownType(t),
        "(inType == Kvx::kAudioChannelType_Mono) || (inType == Kvx::kAudioChannelType_Stereo) || "
        "(inType == Kvx::kAudioChannelType_51) || (inType == Kvx::kAudioChannelType_16Channel)",
        kSource, __LINE__);
}

// May come back null; ReadMap and WriteMap test it before use.
QDR::InterfaceRef<BE::IPropertyMap> Preferences() { return QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend()); }

} // namespace

zereviz::utility::Guid ChannelMapBase::ChannelGuid(const UTF16String& driver, uint32_t channel)
{
    // Driver "Foo" and channel 3 hash the text "Foo.3". The seed, the separator and the byte order
    // are part of stored keys: changing one orphans the maps already saved.
    const UTF16String text = driver + u"." + zereviz::utility::NumberToString(channel);
    QDR::HashValue h;
    h.words[3] = sizeof(kSeed) - 1;
    QDR::MixHash::MixInData(h, kSeed, sizeof(kSeed) - 1);
    // words[3] carries the running byte count: the seed length first, then two per UTF-16 unit.
    h.words[3] += uint32_t(2 * text.size());
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first whatever the host's byte order, so the same name gives the same bytes to
        // hash everywhere.
        bytes.push_back(uint8_t(c & 0xFF));
        bytes.push_back(uint8_t(c >> 8));
    }
    QDR::MixHash::MixInData(h, bytes.data(), bytes.size());

    zereviz::utility::Guid g;
    // Words are unpacked from the high end: words[1] of 0xAABBCCDD gives data2 0xAABB and data3
    // 0xCCDD.
    g.data1 = h.words[0];
    g.data2 = uint16_t(h.words[1] >> 16);
    g.data3 = uint16_t(h.words[1] & 0xFFFF);
    for (int i = 0; i < 4; ++i) {
        g.data4[i] = uint8_t(h.words[2] >> (24 - 8 * i));
        g.data4[4 + i] = uint8_t(h.words[3] >> (24 - 8 * i));
    }
    return g;
}

UTF16String ChannelMapBase::MakeKey(Kvx::AudioChannelType type, const UTF16String& driver, uint32_t channel) const
{
    return GetKeyPrefix(type) + ChannelGuid(driver, channel).AsString();
}

std::vector<uint32_t> ChannelMapBase::ReadMap(Kvx::AudioChannelType type, const UTF16String& driver)
{
    CheckType(type);
    std::vector<uint32_t> result;
    QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
    const uint32_t count = uint32_t(Kvx::GetNumberOfChannels(type));
    for (uint32_t c = 0; c < count; ++c) {
        // Without a driver name there is nothing to look up, so the channel maps to itself and the
        // preferences need not exist.
        if (driver.empty()) {
            result.push_back(c);
            continue;
        }
        const QDR::ImmutableString key = QDR::ImmutableString::CreateDynamic(MakeKey(type, driver, c));
        if (!prefs)
            throw QDR::NullInterfaceException();
        prefs->PrepareForRead();
        BE::SerializeableValue<uint32_t> value;
        if (prefs->GetValue(key, value)) {
            result.push_back(value.GetValue());
        } else {
            // First reading: store the identity so the map is visible to
            // whoever edits it later.
            prefs->SetValue(key, BE::SerializeableValue<uint32_t>(c), true);
            prefs->CompleteWrite(false);
            result.push_back(c);
        }
    }
    return result;
}

void ChannelMapBase::WriteMap(const std::vector<uint32_t>& map, Kvx::AudioChannelType type, const UTF16String& driver)
{
    CheckType(type);
    zereviz::config::CheckInputContract(!driver.empty(), "!inDriverName.empty()", kSource, __LINE__);
    const uint32_t count = uint32_t(Kvx::GetNumberOfChannels(type));
    // A longer map is accepted and its surplus ignored. For stereo, {1, 0} stores 1 under channel
    // 0 and 0 under channel 1, swapping the pair.
    zereviz::config::CheckInputContract(map.size() >= count, "inMap.size() >= channel count", kSource, __LINE__);
    QDR::InterfaceRef<BE::IPropertyMap> prefs = Preferences();
    for (uint32_t c = 0; c < count; ++c) {
        const QDR::ImmutableString key = QDR::ImmutableString::CreateDynamic(MakeKey(type, driver, c));
        if (!prefs)
            throw QDR::NullInterfaceException();
        prefs->SetValue(key, BE::SerializeableValue<uint32_t>(map[c]), true);
        // Entries are completed one at a time, so an exception part-way leaves the earlier ones
        // set.
        prefs->CompleteWrite(false);
    }
}

// The prefix separates layouts and keeps input apart from output, so one driver can hold a
// different map for each.
UTF16String ChannelMapInput::GetKeyPrefix(Kvx::AudioChannelType type) const
{
    switch (type) {
    case Kvx::kAudioChannelType_Mono: return u"Zq.Audio.ChannelMap.Input.Mono.";
    case Kvx::kAudioChannelType_Stereo: return u"Zq.Audio.ChannelMap.Input.Stereo.";
    case Kvx::kAudioChannelType_51: return u"Zq.Audio.ChannelMap.Input.FiveOne.";
    default: return u"";
    }
}

UTF16String ChannelMapOutput::GetKeyPrefix(Kvx::AudioChannelType type) const
{
    switch (type) {
    case Kvx::kAudioChannelType_Mono: return u"Zq.Audio.ChannelMap.Output.Mono.";
    case Kvx::kAudioChannelType_Stereo: return u"Zq.Audio.ChannelMap.Output.Stereo.";
    case Kvx::kAudioChannelType_51: return u"Zq.Audio.ChannelMap.Output.FiveOne.";
    case Kvx::kAudioChannelType_16Channel: return u"Zq.Audio.ChannelMap.Output.16Channel.";
    default: return u"";
    }
}

} // namespace Zq
