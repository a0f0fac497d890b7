// Channel maps: which device channel each logical channel of a layout goes
// to (output) or comes from (input), per driver, kept in the Backend's
// preferences. A map never stored reads as the identity and is stored then.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/Audio.h"
#include "QDR/ObjectImpl.h"
#include "qelcore/Guid.h"

namespace Zq {

using zereviz::UTF16String;

class ChannelMapBase {
public:
    virtual ~ChannelMapBase() = default;
    virtual UTF16String GetKeyPrefix(Kvx::AudioChannelType type) const = 0;
    virtual QDR::InterfaceRef<BE::IChannelMap> GetSelfReference() = 0;

    // The GUID that names channel `channel` of driver `driver`; it does not
    // depend on the channel type.
    static zereviz::utility::Guid ChannelGuid(const UTF16String& driver, uint32_t channel);
    // The preference key of one channel.
    UTF16String MakeKey(Kvx::AudioChannelType type, const UTF16String& driver, uint32_t channel) const;

protected:
    std::vector<uint32_t> ReadMap(Kvx::AudioChannelType type, const UTF16String& driver);
    void WriteMap(const std::vector<uint32_t>& map, Kvx::AudioChannelType type, const UTF16String& driver);
};

class ChannelMapInput : public QDR::ObjectImpl<ChannelMapInput, BE::IChannelMap>, public ChannelMapBase {
public:
    std::vector<uint32_t> GetChannelMap(Kvx::AudioChannelType type, const UTF16String& driver) override
    {
        return ReadMap(type, driver);
    }
    void SetChannelMap(const std::vector<uint32_t>& map, Kvx::AudioChannelType type, const UTF16String& driver) override
    {
        WriteMap(map, type, driver);
    }
    UTF16String GetKeyPrefix(Kvx::AudioChannelType type) const override;
    QDR::InterfaceRef<BE::IChannelMap> GetSelfReference() override { return QDR::InterfaceRef<BE::IChannelMap>(this); }
};

class ChannelMapOutput : public QDR::ObjectImpl<ChannelMapOutput, BE::IChannelMap>, public ChannelMapBase {
public:
    std::vector<uint32_t> GetChannelMap(Kvx::AudioChannelType type, const UTF16String& driver) override
    {
        return ReadMap(type, driver);
    }
    void SetChannelMap(const std::vector<uint32_t>& map, Kvx::AudioChannelType type, const UTF16String& driver) override
    {
        WriteMap(map, type, driver);
    }
    UTF16String GetKeyPrefix(Kvx::AudioChannelType type) const override;
    QDR::InterfaceRef<BE::IChannelMap> GetSelfReference() override { return QDR::InterfaceRef<BE::IChannelMap>(this); }
};

} // namespace Zq
