// Field values and server records in their keyed form: writers that add a
// value to an object variant, readers that take it back by key, and the
// record converters built from them. Every function keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelmarshal/Marshal.h"
#include "qt32link/QT32ServiceRecords.h"

namespace QT32Link {

using qelmarshal::Array;
using qelmarshal::Object;
using qelmarshal::Variant;
using zereviz::UTF16String;

// The string form the client writes: cut at the first zero unit, with
// backslash and double quote escaped by a backslash (nothing else).
UTF16String EscapeString(const UTF16String& text);

// --- writers ---
Variant MakeVariant(uint32_t value);
Variant MakeVariant(uint64_t value);
Variant MakeVariant(int32_t value);
Variant MakeVariant(int64_t value);
Variant MakeVariant(bool value);
Variant MakeVariant(double value);
Variant MakeVariant(const UTF16String& value);
Variant MakeVariant(const std::string& utf8);
Variant MakeVariant(const zereviz::utility::Guid& value);
Variant MakeVariant(const Kvx::BinaryData& value);
Variant MakeVariant(qelmediatypes::PixelFormatProperties value);
Variant MakeVariant(const qelmediatypes::PixelFormat& value);

void AddVariantToObject(Variant& object, const char* key, uint32_t value);
void AddVariantToObject(Variant& object, const char* key, uint64_t value);
void AddVariantToObject(Variant& object, const char* key, const UTF16String& value);
void AddVariantToObject(Variant& object, const char* key, int32_t value);
void AddVariantToObject(Variant& object, const char* key, bool value);
void AddVariantToObject(Variant& object, const char* key, int64_t value);
void AddVariantToObject(Variant& object, const char* key, const Kvx::BinaryData& value);
void AddVariantToObject(Variant& object, const char* key, double value);
void AddVariantToObject(Variant& object, const char* key, qelmediatypes::PixelFormatProperties value);

// --- conversions of one variant (boost::bad_any_cast when the kind does not fit) ---
UTF16String VariantToWString(const Variant& v);
std::string VariantToUTF8String(const Variant& v);
zereviz::utility::Guid VariantToGuid(const Variant& v);
Kvx::BinaryData VariantToBinaryData(const Variant& v);
double VariantToDouble(const Variant& v);
int64_t VariantToInt64(const Variant& v);
int32_t VariantToInt32(const Variant& v);
bool VariantToBool(const Variant& v);
const Object& AsObject(const Variant& v);
const Array& AsArray(const Variant& v);
// Appends the elements, each by the 32-bit rule, front to back.
void VariantToInt32Array(const Variant& v, std::vector<int32_t>& list);
qelmediatypes::PixelFormatProperties VariantToPixelFormatProperties(const Variant& v);
qelmediatypes::PixelFormat VariantToPixelFormat(const Variant& v);
qelmediatypes::FrameRate VariantToFrameRate(const Variant& v);
qelmediatypes::PixelAspectRatio VariantToPixelAspectRatio(const Variant& v);

// --- readers by key (an absent member gives the type's absent value) ---
UTF16String GetWStringFromObject(const Object& map, const char* key);
void GetWStringFromObject(const Object& map, const char* key, UTF16String& out);
bool GetBoolFromObject(const Object& map, const char* key);
double GetDoubleFromObject(const Object& map, const char* key);
int64_t GetInt64FromObject(const Object& map, const char* key);
int32_t GetInt32FromObject(const Object& map, const char* key);
float GetFloatFromObject(const Object& map, const char* key);
std::string GetUTF8StringFromObject(const Object& map, const char* key);
void GetUTF8StringFromObject(const Object& map, const char* key, std::string& out);
zereviz::utility::Guid GetGuidFromObject(const Object& map, const char* key);
Kvx::BinaryData GetBinaryDataFromObject(const Object& map, const char* key);
void GetBinaryDataFromObject(const Object& map, const char* key, Kvx::BinaryData& out);
void GetOptionalGuidFromObject(const Object& map, const char* key, zereviz::utility::Guid& guid);
// 0x1E000 when absent.
qelmediatypes::PixelFormatProperties GetPixelFormatPropertiesFromObject(const Object& map, const char* key);
qelmediatypes::PixelAspectRatio GetPixelAspectRatioFromObject(const Object& map, const char* key);

UTF16String GetWStringFromValue(const Variant& v, const char* key);
int32_t GetInt32FromValue(const Variant& v, const char* key);
bool GetBoolFromValue(const Variant& v, const char* key);

// --- record converters ---
using namespace QT32Service;

Variant MakeRecordVariant(const QT32VideoCodecDialogData& r);
Variant MakeRecordVariant(const QT32ConvertCodecSettingsData& r);
Variant MakeRecordVariant(const StartExportData& r);
Variant MakeRecordVariant(const ExportMarkerData& r);
Variant MakeRecordVariant(const TrimMovieParams& r);
Variant MakeRecordVariant(const QTCompDesc& r);
Variant MakeRecordVariant(const QTVOutOperationResult& r);
Variant MakeRecordVariant(const QTVOutUseComponentData& r);
Variant MakeRecordListVariant(const std::vector<ExportMarkerData>& list);

// The fields of one record from an object (the record starts at its initial values).
void ReadRecord(const Object& map, QT32VideoCodecDialogData& r);
void ReadRecord(const Object& map, ExportFrameReceivedData& r);
void ReadRecord(const Object& map, ExportAudioDataReceived& r);
void ReadRecord(const Object& map, ExportCompletedData& r);
void ReadRecord(const Object& map, QT32ConvertCodecSettingsData& r);
void ReadRecord(const Object& map, QT32VideoCodecData& r);
void ReadRecord(const Object& map, QT32AudioCodecData& r);
void ReadRecord(const Object& map, QTImportableFileExtensionItem& r);
void ReadRecord(const Object& map, OpenMovieFromFileResult& r);
void ReadRecord(const Object& map, MovieProperties& r);
void ReadRecord(const Object& map, MovieVideoProperties& r);
void ReadRecord(const Object& map, MovieAudioProperties& r);
void ReadRecord(const Object& map, MovieTimecodeProperties& r);
void ReadRecord(const Object& map, QTCompDesc& r);
void ReadRecord(const Object& map, QTVOutOperationResult& r);
void ReadRecord(const Object& map, QTVOutDisplayModeInfo& r);
void ReadRecord(const Object& map, QTVOutComponent& r);
void ReadRecord(const Object& map, QTVOutUseComponentData& r);
void ReadRecord(const Object& map, QTVGetActiveDisplayModeData& r);

// The record of an object variant; boost::bad_any_cast for any other kind.
template <class R>
R VariantToRecord(const Variant& v)
{
    R r;
    ReadRecord(AsObject(v), r);
    return r;
}

// The record under `key` of an object, or the initial values when absent.
// The read goes into a record of its own, handed back only when whole.
template <class R>
R GetRecordFromObject(const Object& map, const char* key)
{
    Variant member = qelmarshal::GetVariantInObject(map, key);
    return member ? VariantToRecord<R>(member) : R();
}

template <class R>
R GetRecordFromValue(const Variant& v, const char* key)
{
    return GetRecordFromObject<R>(AsObject(v), key);
}

template <class R>
std::vector<R> VariantToRecordList(const Variant& v)
{
    std::vector<R> list;
    for (const Variant& element : AsArray(v))
        list.push_back(VariantToRecord<R>(element));
    return list;
}

template <class R>
std::vector<R> GetRecordListFromValue(const Variant& v, const char* key)
{
    Variant member = qelmarshal::GetVariantInObject(AsObject(v), key);
    return member ? VariantToRecordList<R>(member) : std::vector<R>();
}

// The reply of "GetQTVOutComponents": the list under "QTVOutComponents" of
// the object under "value"; empty when either is absent.
std::vector<QTVOutComponent> GetVOutComponentsFromReply(const Variant& reply);

} // namespace QT32Link
