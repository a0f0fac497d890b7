// The toolkit's non-template core: XMP_Error, XMP_DateTime and the calls the
// client class templates of TollanXMP.h forward to. Callers use the client
// classes; this header is what they are built on.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "TollanXMP/Catalogue.h"

// Every failure of the toolkit arrives as this exception: a code of the
// catalogue and a message that names what was wrong.
class XMP_Error : public std::exception {
public:
    XMP_Error(XMP_Int32 id, std::string message) : mID(id), mMessage(std::move(message)) {}
    XMP_Int32 GetID() const { return mID; }
    XMP_StringPtr GetErrMsg() const { return mMessage.c_str(); }
    const char* what() const noexcept override { return mMessage.c_str(); }

private:
    XMP_Int32 mID;
    std::string mMessage;
};

// A broken-down date and time. A value may hold a date, a time or both, and
// the time may carry a zone (sign, hours, minutes east or west of UTC).
struct XMP_DateTime {
    XMP_Int32 year = 0;
    XMP_Int32 month = 0;  // 1..12
    XMP_Int32 day = 0;    // 1..31
    XMP_Int32 hour = 0;   // 0..23
    XMP_Int32 minute = 0; // 0..59
    XMP_Int32 second = 0; // 0..59
    XMP_Int32 nanoSecond = 0;
    XMP_Bool hasDate = false;
    XMP_Bool hasTime = false;
    XMP_Bool hasTimeZone = false;
    XMP_Int8 tzSign = kXMP_TimeIsUTC;
    XMP_Int32 tzHour = 0;
    XMP_Int32 tzMinute = 0;
};

namespace TollanXMP::core {

// Counted start and stop; nothing depends on them.
bool Initialize();
void Terminate();
int InitializeCount();

// Objects.
XMPMetaRef NewObject();
XMPMetaRef CloneObject(XMPMetaRef object);
void Erase(XMPMetaRef object);
void ParseFromBuffer(XMPMetaRef object, const char* buffer, XMP_StringLen length, XMP_OptionBits options);
std::string SerializeToBuffer(XMPMetaRef object, XMP_OptionBits options, XMP_StringLen padding, const char* newline,
                              const char* indent, XMP_Index baseIndent);

// Properties by path (see the README for the path forms).
bool GetProperty(XMPMetaRef object, const char* ns, const char* path, std::string* value, XMP_OptionBits* options);
void SetProperty(XMPMetaRef object, const char* ns, const char* path, const char* value, XMP_OptionBits options);
void DeleteProperty(XMPMetaRef object, const char* ns, const char* path);
bool DoesPropertyExist(XMPMetaRef object, const char* ns, const char* path);
void AppendArrayItem(XMPMetaRef object, const char* ns, const char* arrayName, XMP_OptionBits arrayOptions,
                     const char* value, XMP_OptionBits itemOptions);
XMP_Index CountArrayItems(XMPMetaRef object, const char* ns, const char* arrayName);
bool GetLocalizedText(XMPMetaRef object, const char* ns, const char* altName, const char* genericLang,
                      const char* specificLang, std::string* actualLang, std::string* value, XMP_OptionBits* options);
void SetLocalizedText(XMPMetaRef object, const char* ns, const char* altName, const char* genericLang,
                      const char* specificLang, const char* value, XMP_OptionBits options);

// Namespaces.
bool RegisterNamespace(const char* uri, const char* suggestedPrefix, std::string* registeredPrefix);
bool GetNamespacePrefix(const char* uri, std::string* prefix);
bool GetNamespaceURI(const char* prefix, std::string* uri);

// Paths.
std::string ComposeArrayItemPath(const char* ns, const char* arrayName, XMP_Index index);
std::string ComposeStructFieldPath(const char* ns, const char* structName, const char* fieldNS, const char* fieldName);
std::string ComposeQualifierPath(const char* ns, const char* propName, const char* qualNS, const char* qualName);
std::string ComposeLangSelector(const char* ns, const char* arrayName, const char* lang);

// Value texts.
std::string ConvertFromBool(bool value);
std::string ConvertFromInt(XMP_Int32 value);
std::string ConvertFromInt64(XMP_Int64 value);
std::string ConvertFromFloat(double value);
std::string ConvertFromDate(const XMP_DateTime& value);
bool ConvertToBool(const char* text);
XMP_Int32 ConvertToInt(const char* text);
XMP_Int64 ConvertToInt64(const char* text);
double ConvertToFloat(const char* text);
XMP_DateTime ConvertToDate(const char* text);

// Dates.
void CurrentDateTime(XMP_DateTime* time);
void ConvertToUTCTime(XMP_DateTime* time);
void ConvertToLocalTime(XMP_DateTime* time);
int CompareDateTime(const XMP_DateTime& left, const XMP_DateTime& right);

// Whole-object utilities.
void AppendProperties(XMPMetaRef source, XMPMetaRef destination, XMP_OptionBits options);
void ApplyTemplate(XMPMetaRef working, XMPMetaRef templ, XMP_OptionBits actions);
void RemoveProperties(XMPMetaRef object, const char* ns, const char* name, XMP_OptionBits options);
void DuplicateSubtree(XMPMetaRef source, XMPMetaRef destination, const char* sourceNS, const char* sourceRoot,
                      const char* destNS, const char* destRoot, XMP_OptionBits options);

// Document operations.
void EnsureIDsExist(XMPMetaRef object);
void PrepareForSave(XMPMetaRef object, const std::vector<std::string>& changedParts, const XMP_DateTime* fileTime);

} // namespace TollanXMP::core
