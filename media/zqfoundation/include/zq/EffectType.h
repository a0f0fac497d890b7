// Effect types: named capabilities of video effects (YUV, 32-bit colour,
// accelerated), a serialisable value object, the rule that derives them
// from pixel formats, and the per-plug-in cache in the key store.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "BE/Serialization.h"
#include "QDR/ObjectImpl.h"
#include "qelmediatypes/MediaTypes.h"
#include "zq/Catalogue.h"

namespace Zq {

class EffectType : public QDR::ObjectImpl<EffectType, BE::ISerializeable> {
public:
    using Descriptions = std::map<zereviz::UTF16String, zereviz::UTF16String>;
    using MatchNames = std::list<zereviz::UTF16String>;

    static constexpr uint32_t kVersion = 1;
    inline static const char kClassName[] = "EffectType";

    EffectType() = default;
    // The description is kept under the current language code.
    EffectType(const zereviz::utility::Guid& guid, const zereviz::UTF16String& name,
               const zereviz::UTF16String& description);

    zereviz::utility::Guid GetGuid() const { return mGuid; }
    void SetGuid(const zereviz::utility::Guid& guid) { mGuid = guid; }
    zereviz::UTF16String GetName() const { return mName; }
    void SetName(const zereviz::UTF16String& name) { mName = name; }
    // The current language's text, else "en_US", else the first, else empty.
    zereviz::UTF16String GetDescription() const;
    void SetDescription(const zereviz::UTF16String& description);
    void SetDescriptions(const Descriptions& descriptions);
    const Descriptions& GetDescriptions() const { return mDescriptions; }
    MatchNames GetMatchNames() const { return mMatchNames; }
    void SetMatchNames(const MatchNames& names) { mMatchNames = names; }

    // Same GUID and names equal without regard to case.
    bool operator==(const EffectType& other) const;

    // BE::ISerializeable
    QDR::Result Read(uint32_t version, BE::DataReader& reader) override { return SerializeIn(version, reader); }
    QDR::Result Write(BE::DataWriter& writer) override { return SerializeOut(writer); }
    uint32_t GetVersion() override { return kVersion; }
    QDR::CLSID GetClassID() override { return kEffectTypeClassID; }
    QDR::ImmutableString GetClassName() override { return kClassName; }

    QDR::Result SerializeOut(BE::DataWriter& writer);
    // Version 0 raises BE::exIncomingObjectVersionTooOld; a language code or
    // match name stored twice raises BE::exMapInsertionFailure.
    QDR::Result SerializeIn(uint32_t version, BE::DataReader& reader);

    // Writes the type as a property file; a write failure is not reported.
    void Save(const zereviz::UTF16String& path);
    // A type read from a property file; a default type when it cannot be read.
    static QDR::InterfaceRef<EffectType> Load(const zereviz::UTF16String& path);

    QDR::InterfaceRef<EffectType> GetSelfReference() { return QDR::InterfaceRef<EffectType>(this); }

    // The class ID doubles as the interface ID of the class itself.
    static constexpr QDR::IID kIID = kEffectTypeClassID;
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID ? static_cast<BE::ISerializeable*>(this) : nullptr;
    }

private:
    zereviz::utility::Guid mGuid;
    zereviz::UTF16String mName;
    Descriptions mDescriptions;
    MatchNames mMatchNames;
};

using EffectTypeRef = QDR::InterfaceRef<EffectType>;
using EffectTypeList = std::vector<EffectTypeRef>;

inline constexpr zereviz::utility::Guid kAcceleratedEffectTypeGuid = MakeGuid("94CAF14F-E00B-4c06-8182-167CD7DF3AD5");
inline constexpr zereviz::utility::Guid kYUVEffectTypeGuid = MakeGuid("FB4674ED-B1AF-43c0-B567-84CD4826B09C");
inline constexpr zereviz::utility::Guid k32BitEffectTypeGuid = MakeGuid("6E313327-CB78-4286-8B13-9A2D2E739D3E");

// Each call makes a new object.
EffectTypeRef GetAcceleratedTimeEffectType();
EffectTypeRef GetYUVEffectType();
EffectTypeRef Get32BitEffectType();

// Appends the YUV type when any format is YUV, then the 32-bit type when
// any format has 32-bit float components.
void AddPixelFormatEffects(const std::vector<qelmediatypes::PixelFormat>& formats, EffectTypeList& types);

// The cache: "Effect Types0", "Effect Types1", ... under
// <base>PluginEffectTypeCache\<name>, "None" alone for an empty list.
void WriteToRegistry(const QDR::ImmutableString& name, const EffectTypeList& types);
// False (and the key made) when the name has no cache yet.
bool ReadFromRegistry(const QDR::ImmutableString& name, EffectTypeList& types);

} // namespace Zq
