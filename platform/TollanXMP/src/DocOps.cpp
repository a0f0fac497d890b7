// Document identifiers and what a save records.
#include "Model.h"

#include <algorithm>
#include <cctype>

#include "KLX/KLX.h"
#include "qelcore/Guid.h"

using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {

// "xmp.did:" or "xmp.iid:" and a new random GUID in lower-case hex, 8-4-4-4-12.
std::string NewID(const char* scheme)
{
    // The lambda takes unsigned char because std::tolower is undefined for a negative char.
    std::string guid = zereviz::utility::Guid::CreateUnique().AsStdString();
    std::transform(guid.begin(), guid.end(), guid.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::string(scheme) + guid;
}

// An empty value counts as missing, so EnsureIDsExist fills in an ID that is present but blank.
bool HasValue(XMPMetaRef ref, const char* ns, const char* name)
{
    std::string value;
    XMP_OptionBits options = 0;
    return GetProperty(ref, ns, name, &value, &options) && !value.empty();
}

} // namespace

// Existing IDs are kept, so calling this again changes nothing.
void EnsureIDsExist(XMPMetaRef ref)
{
    if (!HasValue(ref, kXMP_NS_XMP_MM, "DocumentID"))
        SetProperty(ref, kXMP_NS_XMP_MM, "DocumentID", NewID("xmp.did:").c_str(), 0);
    if (!HasValue(ref, kXMP_NS_XMP_MM, "InstanceID"))
        SetProperty(ref, kXMP_NS_XMP_MM, "InstanceID", NewID("xmp.iid:").c_str(), 0);
}

// With no changed parts only the missing IDs are filled in: no new InstanceID, History event or
// MetadataDate.
void PrepareForSave(XMPMetaRef ref, const std::vector<std::string>& changedParts, const XMP_DateTime* fileTime)
{
    EnsureIDsExist(ref);
    if (changedParts.empty())
        return;

    XMP_DateTime now;
    CurrentDateTime(&now);
    // The event takes the file's time if one is given, while MetadataDate below uses the current
    // time.
    const XMP_DateTime& when = fileTime ? *fileTime : now;
    std::string instance = NewID("xmp.iid:");
    std::string parts;
    for (const std::string& p : changedParts) {
        // The separator goes only between entries, so "a" and "b" give "a;b".
        if (!parts.empty())
            parts += ";";
        parts += p;
    }
    std::string agent = KLX::GetApplicationName();
    std::string version = KLX::GetApplicationVersion();
    if (!version.empty())
        agent += " " + version;

    // Checked before anything changes, so a bad History leaves the object whole.
    XMP_OptionBits historyOptions = 0;
    if (GetProperty(ref, kXMP_NS_XMP_MM, "History", nullptr, &historyOptions) &&
        !(historyOptions & kXMP_PropValueIsArray))
        Fail(kXMPErr_BadXMP, "xmpMM:History is not an array");

    // The same new ID goes into InstanceID and into the event's instanceID, which ties the entry
    // to this save. DocumentID stays as it is.
    SetProperty(ref, kXMP_NS_XMP_MM, "InstanceID", instance.c_str(), 0);
    AppendArrayItem(ref, kXMP_NS_XMP_MM, "History", kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered, nullptr,
                    kXMP_PropValueIsStruct);
    // This path holds last(), which is looked up afresh in each field call, so nothing else may be
    // appended to History until the last field is written.
    std::string item = ComposeArrayItemPath(kXMP_NS_XMP_MM, "History", kXMP_ArrayLastItem);
    auto field = [&](const char* name, const std::string& value) {
        std::string path = ComposeStructFieldPath(kXMP_NS_XMP_MM, item.c_str(), kXMP_NS_XMP_ResourceEvent, name);
        SetProperty(ref, kXMP_NS_XMP_MM, path.c_str(), value.c_str(), 0);
    };
    field("action", "saved");
    field("instanceID", instance);
    field("when", ConvertFromDate(when));
    field("softwareAgent", agent);
    field("changed", parts);
    SetProperty(ref, kXMP_NS_XMP, "MetadataDate", ConvertFromDate(now).c_str(), 0);
}

} // namespace TollanXMP::core
