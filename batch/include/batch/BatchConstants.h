// The batch library's named values: the class IDs its start-up registers,
// its interface and implementation IDs, the result codes of the batch
// model, and the preference keys it reads with their defaults.
#pragma once

#include <array>
#include <cstdint>

#include "Kvx/GuidLiteral.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

#define QVTBATCH_EXPORT __attribute__((visibility("default")))

namespace QVTBatch {

using Kvx::detail::MakeGuid;

// ---- creatable classes, in registration order ---------------------------------
// Parsed from their texts as written (lower-case letters included).
inline constexpr QDR::CLSID kBatchFactoryClassID = MakeGuid("3BAAD9DD-95F9-4adc-BE03-1AE3CF013346");
inline constexpr QDR::CLSID kBatchClassID = MakeGuid("104DD7E4-FF83-4ff6-B363-2A99671AE1A1");
inline constexpr QDR::CLSID kBatchItemGrClassID = MakeGuid("8435BC4A-C307-4991-890B-2ED02F29242F");
inline constexpr QDR::CLSID kBatchItemClassID = MakeGuid("61FE919A-E665-455e-87E7-504B9BEACBA7");
inline constexpr QDR::CLSID kFileMediaCreatorClassID = MakeGuid("0D6A1C86-E933-4c35-8295-5EA4E0A9D8D1");

struct BatchClass {
    QDR::CLSID classID;
    const char* constantName;
    const char* className;
};
inline constexpr std::array<BatchClass, 5> kBatchClasses{{
    {kBatchFactoryClassID, "kBatchFactoryClassID", "BatchFactory"},
    {kBatchClassID, "kBatchClassID", "Batch"},
    {kBatchItemGrClassID, "kBatchItemGrClassID", "BatchItemGroup"},
    {kBatchItemClassID, "kBatchItemClassID", "BatchItem"},
    {kFileMediaCreatorClassID, "kFileMediaCreatorClassID", "FileMediaCreator"},
}};

// ---- interfaces ---------------------------------------------------------------
inline constexpr QDR::IID kIID_IBatchFactory = MakeGuid("C081DAFA-18B6-46A8-B3CE-3391EBA4C10B");
inline constexpr QDR::IID kIID_IBatch = MakeGuid("50327A64-BE67-4791-9E6D-133E177CD018");
inline constexpr QDR::IID kIID_IBatchItemGroup = MakeGuid("5E1D3812-0E48-4F1E-A221-A43D275DD280");
inline constexpr QDR::IID kIID_IBatchItem = MakeGuid("E9FE7030-CA5B-4C47-9DF2-15A971DB5F2E");
inline constexpr QDR::IID kIID_IBatchEncoder = MakeGuid("83DECC9F-ED2B-4D1A-9461-4BC938132FB6");
inline constexpr QDR::IID kIID_IMediaCreator = MakeGuid("5FA809D7-A106-46A1-B53F-EE106C66E8F3");

// ---- implementation IDs: the concrete object behind an interface ----------------
inline constexpr QDR::IID kIID_BatchImpl = MakeGuid("5862B114-F53D-4642-A6EC-179662CA7871");
inline constexpr QDR::IID kIID_BatchItemGroupImpl = MakeGuid("B20B3E41-A088-4AA9-8340-7998FC6D5CCF");
inline constexpr QDR::IID kIID_BatchItemImpl = MakeGuid("4D3F03CA-47B2-4D50-BB0E-8C241A4C35B3");
inline constexpr QDR::IID kIID_FileMediaCreatorImpl = MakeGuid("DB930445-FE28-4C0A-9165-3B307F27120C");

// ---- result codes of the batch model ---------------------------------------------
inline constexpr QDR::Result kBatchSuccess = int32_t(0x201A0000);
inline constexpr QDR::Result kBatchNullArgument = int32_t(0xA01A0032);
inline constexpr QDR::Result kBatchIndexOutOfRange = int32_t(0xA01A0033);
// A source without media, or without an engine encoder.
inline constexpr QDR::Result kBatchNoMedia = int32_t(0xA01A0067);
// No media information to hand out.
inline constexpr QDR::Result kBatchNoMediaInfo = int32_t(0xA0140067);
inline constexpr QDR::Result kBatchUnsupportedSourceType = int32_t(0xA0070064);
inline constexpr QDR::Result kResultNotSupported = int32_t(0xA00A0001);

// ---- preferences (group "QVT"); the batch library writes none -----------------------
inline constexpr char kPrefRemoveOnExit[] = "RemoveOnExit";
inline constexpr char kPrefIncrementOutputFilePath[] = "IncrementOutputFilePath";
inline constexpr char kPrefIncludeSourceCuePoints[] = "IncludeSourceCuePoints";
inline constexpr char kPrefIncludeSourceXMP[] = "IncludeSourceXMP";
inline constexpr char kPrefXMPExportOptions[] = "XMPExportOptions";
inline constexpr char kPrefTopLevelThinningTemplateFilePath[] = "TopLevelThinningTemplateFilePath";
inline constexpr char kPrefPantryThinningTemplateFilePath[] = "PantryThinningTemplateFilePath";
inline constexpr char kPrefUsePreviewFile[] = "UsePreviewFile";
inline constexpr char kPrefMaxRenderQuality[] = "MaxRenderQuality";
inline constexpr char kPrefFrameBlending[] = "FrameBlending";
inline constexpr char kPrefTimeBaseKey[] = "TimeBaseKey";

// The defaults when a key is not stored.
inline constexpr bool kDefaultRemoveOnExit = false;
inline constexpr bool kDefaultIncrementOutputFilePath = false;
inline constexpr bool kDefaultIncludeSourceCuePoints = false;
inline constexpr bool kDefaultIncludeSourceXMP = true;
inline constexpr int32_t kDefaultXMPExportOptions = 10; // the engine's default XMP export options
inline constexpr bool kDefaultUsePreviewFile = true;
inline constexpr bool kDefaultMaxRenderQuality = false;
inline constexpr bool kDefaultFrameBlending = false;
inline constexpr int32_t kDefaultTimeBaseKey = 102;

// Each reader starts from its default and keeps it when the key is not
// stored.
QVTBATCH_EXPORT bool ReadBoolPreference(const char* key, bool defaultValue);
QVTBATCH_EXPORT int32_t ReadIntPreference(const char* key, int32_t defaultValue);
QVTBATCH_EXPORT zereviz::UTF16String ReadStringPreference(const char* key, const zereviz::UTF16String& defaultValue);

// Trace lines of the batch library: category "Batch", level 6.
QVTBATCH_EXPORT void BatchTrace(std::string_view text);

} // namespace QVTBatch
