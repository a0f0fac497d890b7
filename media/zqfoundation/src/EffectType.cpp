/*
 * Models effect categories with a GUID, a name, per-language descriptions and match names, and
 * stores them in two ways. Save and Load write and read one category as XML through SerializeOut
 * and SerializeIn, which share WriteList and ReadList for both collections. The registry functions
 * cache a list of categories under a caller's name, but keep only the category names.
 * ReadFromRegistry therefore rebuilds each category from its name with the Get...EffectType
 * functions, so the texts it compares must stay the same as the names those functions assign.
 */
#include "zq/EffectType.h"

#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/Language.h"
#include "QDR/RegistryKey.h"
#include "qelcore/Localizer.h"

namespace Zq {

namespace {

using zereviz::UTF16String;

// Names in the stored XML, shared by SerializeOut and SerializeIn. Renaming one means data written
// earlier is no longer found under it.
const BE::Key kGuidKey("Guid");
const BE::Key kNameKey("Name");
const BE::Key kDescriptionsKey("Descriptions");
const BE::Key kDescriptionItemKey("DescriptionItem");
const BE::Key kMatchNamesKey("MatchNames");
const BE::Key kMatchNameItemKey("MatchNameItem");
const BE::Key kFirstKey("First");
const BE::Key kSecondKey("Second");

constexpr char16_t kCacheKey[] = u"PluginEffectTypeCache";
constexpr char16_t kValuePrefix[] = u"Effect Types";
constexpr char16_t kNoneText[] = u"None";

constexpr char kAcceleratedDescription[] =
    "$$$/Framewell/Vidstrate/Foundation/EffectType/AcceleratedDescription=Accelerated Effects";
constexpr char kYUVDescription[] = "$$$/Framewell/Vidstrate/Foundation/EffectType/YUVDescription=YUV Effects";
constexpr char k32BitDescription[] = "$$$/Framewell/Vidstrate/Foundation/EffectType/32bitDescription=32-bit Color";

// Writes each pair as a numbered child, from 0 upwards, with the map's key as First and its value
// as Second. An empty map writes no list at all, which ReadList takes as nothing to add. A failure
// part way leaves the earlier items written.
QDR::Result WriteList(BE::DataWriter& writer, const BE::Key& listKey, const BE::Key& itemKey,
                      const std::map<UTF16String, UTF16String>& items)
{
    if (items.empty())
        return QDR::kSuccess;
    auto list = writer.CreateChildWriter(listKey);
    if (!list)
        return QDR::kResultNotSupported;
    uint32_t index = 0;
    for (const auto& [first, second] : items) {
        auto item = list->CreateChildWriter(itemKey, index++);
        if (!item)
            return QDR::kResultNotSupported;
        item->WriteValue(kFirstKey, BE::SerializeableValue<UTF16String>(first));
        item->WriteValue(kSecondKey, BE::SerializeableValue<UTF16String>(second));
    }
    return QDR::kSuccess;
}

// Adds to the map without clearing it. A key that is already there, whether from the caller or
// from an earlier item, throws: two items whose First is "en_US" fail at index 1.
void ReadList(BE::DataReader& reader, const BE::Key& listKey, std::map<UTF16String, UTF16String>& into)
{
    auto list = reader.GetChildReader(listKey);
    if (!list)
        return;
    // No count is stored, so the first missing index ends the list. This relies on WriteList
    // numbering items without gaps.
    for (uint32_t index = 0;; ++index) {
        auto item = list->GetChildReaderAt(index);
        if (!item)
            break;
        BE::SerializeableValue<UTF16String> first, second;
        item->ReadValue(kFirstKey, first);
        item->ReadValue(kSecondKey, second);
        if (!into.emplace(first.GetValue(), second.GetValue()).second)
            throw BE::exMapInsertionFailure(listKey, index);
    }
}

// Makes a new object on each call, so two results for the same category are equal by operator==
// but are different objects. The localized description is filed under the language in use at the
// time of the call.
EffectTypeRef MakeKnownType(const zereviz::utility::Guid& guid, const char16_t* name, const char* description)
{
    EffectTypeRef type(new EffectType());
    type->SetGuid(guid);
    type->SetName(name);
    type->SetDescription(zereviz::config::Localizer::Get().Localize(description));
    return type;
}

UTF16String CacheKeyPath(const QDR::ImmutableString& name)
{
    return QDR::GetRegistryBaseKey() + kCacheKey + u"\\" + name.ToUTF16String();
}

// The number follows the prefix directly: index 0 gives "Effect Types0", index 1 "Effect Types1".
UTF16String ValueName(uint32_t index) { return kValuePrefix + zereviz::utility::NumberToString(index); }

// Opens the cache key, making it when missing; `existed` tells which.
bool OpenCacheKey(const QDR::ImmutableString& name, QDR::RegistryKey& key, bool& existed)
{
    const UTF16String path = CacheKeyPath(name);
    // Only an exact kSuccess counts as an existing key; any other result leads to an attempt to
    // create it.
    existed = key.Open(QDR::kRegistryRoot_User, path, QDR::kRegistryAccess_Default) == QDR::kSuccess;
    if (existed)
        return true;
    return QDR::ResultSucceeded(key.Create(QDR::kRegistryRoot_User, path, QDR::kRegistryAccess_Default));
}

} // namespace

// The description is filed under the language current at construction. If the language changes
// later, GetDescription has to use its fallbacks.
EffectType::EffectType(const zereviz::utility::Guid& guid, const UTF16String& name, const UTF16String& description)
    : mGuid(guid), mName(name)
{
    mDescriptions[QDR::GetLanguageString()] = description;
}

// Tries the current language, then en_US, then the first entry in key order. With fr_FR current
// and only ja_JP and de_DE stored, the de_DE text is returned. Empty only if there is no
// description, or if the chosen one is itself empty.
UTF16String EffectType::GetDescription() const
{
    if (auto it = mDescriptions.find(QDR::GetLanguageString()); it != mDescriptions.end())
        return it->second;
    if (auto it = mDescriptions.find(u"en_US"); it != mDescriptions.end())
        return it->second;
    if (!mDescriptions.empty())
        return mDescriptions.begin()->second;
    return UTF16String();
}

void EffectType::SetDescription(const UTF16String& description)
{
    mDescriptions[QDR::GetLanguageString()] = description;
}

// Replaces the descriptions of all languages, while SetDescription changes just the current one.
void EffectType::SetDescriptions(const Descriptions& descriptions)
{
    if (&descriptions != &mDescriptions)
        mDescriptions = descriptions;
}

// Names are compared without regard to case. Descriptions and match names are left out, so
// categories that differ only in those are equal.
bool EffectType::operator==(const EffectType& other) const
{
    return mGuid == other.mGuid && zereviz::utility::FoldCase(mName) == zereviz::utility::FoldCase(other.mName);
}

QDR::Result EffectType::SerializeOut(BE::DataWriter& writer)
{
    writer.WriteValue(kGuidKey, BE::SerializeableValue<zereviz::utility::Guid>(mGuid));
    writer.WriteValue(kNameKey, BE::SerializeableValue<UTF16String>(mName));
    QDR::Result result = WriteList(writer, kDescriptionsKey, kDescriptionItemKey, mDescriptions);
    // Sorted and without duplicates.
    std::map<UTF16String, UTF16String> names;
    // Match names become map keys with empty values so that WriteList can serve both collections.
    // Their order and repeats are not kept: "b", "a", "b" is stored as "a", "b".
    for (const UTF16String& name : mMatchNames)
        names.emplace(name, UTF16String());
    const QDR::Result r = WriteList(writer, kMatchNamesKey, kMatchNameItemKey, names);
    // Both lists are attempted even if the first fails, and the earlier failure is the one
    // reported.
    return result < 0 ? result : r;
}

// Match names are replaced, but descriptions are added to those already held. The object must not
// yet have a description in a language that the data contains, or ReadList throws.
QDR::Result EffectType::SerializeIn(uint32_t version, BE::DataReader& reader)
{
    // Refused before anything is read, so the object is still unchanged when this throws.
    if (version == 0)
        throw BE::exIncomingObjectVersionTooOld(kClassName, 0);
    BE::SerializeableValue<zereviz::utility::Guid> guid(mGuid);
    reader.ReadValue(kGuidKey, guid);
    mGuid = guid.GetValue();
    BE::SerializeableValue<UTF16String> name(mName);
    reader.ReadValue(kNameKey, name);
    mName = name.GetValue();
    ReadList(reader, kDescriptionsKey, mDescriptions);
    // Read into a fresh map so that names the object already holds cannot clash with the incoming
    // ones. Only the First values are used afterwards.
    std::map<UTF16String, UTF16String> names;
    ReadList(reader, kMatchNamesKey, names);
    mMatchNames.clear();
    for (const auto& entry : names)
        mMatchNames.push_back(entry.first);
    return QDR::kSuccess;
}

void EffectType::Save(const UTF16String& path)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    if (!writer)
        throw QDR::NullInterfaceException();
    auto root = writer->GetDataWriter();
    SerializeOut(*root.Get());
    writer->WriteToFile(path);
}

// When the file cannot be read, the result is a default-constructed category, not an empty
// reference. Exceptions from SerializeIn, such as the one for a repeated list key, reach the
// caller.
EffectTypeRef EffectType::Load(const UTF16String& path)
{
    EffectTypeRef type(new EffectType());
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    if (!reader)
        throw QDR::NullInterfaceException();
    // The file holds plain values only: no class may be created from it.
    reader->SetAllowedClasses({});
    if (QDR::ResultSucceeded(reader->ReadFromFile(path)))
        if (auto root = reader->GetDataReader())
            type->SerializeIn(kVersion, *root.Get());
    return type;
}

EffectTypeRef GetAcceleratedTimeEffectType()
{
    return MakeKnownType(kAcceleratedEffectTypeGuid, u"Accelerated", kAcceleratedDescription);
}

EffectTypeRef GetYUVEffectType() { return MakeKnownType(kYUVEffectTypeGuid, u"YUV", kYUVDescription); }

EffectTypeRef Get32BitEffectType() { return MakeKnownType(k32BitEffectTypeGuid, u"32-bit", k32BitDescription); }

// Appends at most one YUV and one 32-bit category however many formats match, YUV first. Entries
// already in the list are neither removed nor checked for duplicates.
void AddPixelFormatEffects(const std::vector<qelmediatypes::PixelFormat>& formats, EffectTypeList& types)
{
    bool yuv = false, float32 = false;
    for (const qelmediatypes::PixelFormat& format : formats) {
        const uint32_t properties = format.GetProperties().GetBits();
        yuv = yuv || (properties & 1u) != 0;
        // Bit 0 marks YUV, and bits 1 to 3 hold a number that is 5 for 32-bit colour. Properties
        // of 0x0B give both: bit 0 is set and (0x0B >> 1) & 7 is 5. 0x0A gives 32-bit only.
        float32 = float32 || ((properties >> 1) & 7u) == 5u;
    }
    if (yuv)
        types.push_back(GetYUVEffectType());
    if (float32)
        types.push_back(Get32BitEffectType());
}

void WriteToRegistry(const QDR::ImmutableString& name, const EffectTypeList& types)
{
    QDR::RegistryKey key;
    bool existed = false;
    if (!OpenCacheKey(name, key, existed))
        return;
    // Ends as the first index not written, which is where removal of old values starts. Writing
    // one category over three old ones sets index 0, then deletes 1 and 2 and stops at 3.
    uint32_t count = 0;
    if (types.empty()) {
        // ReadFromRegistry matches this text to no category, so it adds nothing and goes on.
        key.SetValue(ValueName(0), kNoneText);
        count = 1;
    } else {
        for (const EffectTypeRef& type : types)
            key.SetValue(ValueName(count++), type->GetName());
    }
    // A shorter list over a longer one: the reader stops at the first
    // missing index, so the old tail must go.
    for (uint32_t index = count;; ++index)
        if (key.DeleteValue(ValueName(index)) != QDR::kSuccess)
            break;
}

// Appends to the list without clearing it. False when the key did not exist before this call or
// could not be opened; the list is then unchanged.
bool ReadFromRegistry(const QDR::ImmutableString& name, EffectTypeList& types)
{
    QDR::RegistryKey key;
    bool existed = false;
    if (!OpenCacheKey(name, key, existed) || !existed)
        return false;
    for (uint32_t index = 0;; ++index) {
        UTF16String text;
        if (key.GetValue(ValueName(index), text) != QDR::kSuccess)
            break;
        // Compared without case folding, unlike operator==. Any other text is skipped without
        // ending the loop, so a category with a different name can be written but does not come
        // back.
        if (text == u"Accelerated")
            types.push_back(GetAcceleratedTimeEffectType());
        else if (text == u"32-bit")
            types.push_back(Get32BitEffectType());
        else if (text == u"YUV")
            types.push_back(GetYUVEffectType());
    }
    return true;
}

} // namespace Zq
