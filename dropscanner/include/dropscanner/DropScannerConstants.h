// The watch-folder library's named values: its two creatable classes, the
// interface and implementation IDs, its result codes and its trace.
#pragma once

#include <string_view>

#include "Kvx/GuidLiteral.h"
#include "QDR/QDRUnknown.h"

#define QVTDROPSCANNER_EXPORT __attribute__((visibility("default")))

namespace QVT::QVTDropScanner {

using Kvx::detail::MakeGuid;

// ---- creatable classes, in registration order ---------------------------------
inline constexpr QDR::CLSID kDropScannerManagerClassID = MakeGuid("ACD7A5BB-B624-4f9e-8C72-12C4F3EFFAD8");
inline constexpr QDR::CLSID kDropScannerClassID = MakeGuid("0FE2B171-63EC-4fcc-818C-F920BD908C69");

// ---- interfaces ---------------------------------------------------------------
inline constexpr QDR::IID kIID_IDropScanner = MakeGuid("31DFB9C6-41C1-4F87-9318-3D0918323D2F");
inline constexpr QDR::IID kIID_IDropScannerManager = MakeGuid("5DECBB68-614A-4610-89E0-6BD7E33269E0");
// The implementation classes' own IDs: QueryInterface with them gives the
// object itself.
inline constexpr QDR::IID kIID_DropScannerImpl = MakeGuid("F2BF1FEA-F0FC-4879-8CE1-07045986563B");
inline constexpr QDR::IID kIID_DropScannerManagerImpl = MakeGuid("93EA1425-DA1C-46E1-9B01-08C17A882B76");

// ---- result codes ---------------------------------------------------------------
inline constexpr QDR::Result kResultNotSupported = int32_t(0xA00A0001);
// RemoveDropScanner with an index at or past the count: nothing changes.
inline constexpr QDR::Result kResultDropScannerIndexOutOfRange = int32_t(0xA01E0033);
// SaveToFile: the written list could not be put in place of the old file.
inline constexpr QDR::Result kResultDropScannerListNotSaved = int32_t(0xA01E0068);

// Localised names of the subfolders made inside a watched folder.
inline constexpr char kOutputDirNameKey[] = "$$$/QVT/QVTDropScanner/OutputDirName=Output";
inline constexpr char kSourceDirNameKey[] = "$$$/QVT/QVTDropScanner/SourceDirName=Source";

// Trace lines of the scan: category "QVT.DropScanner", level 5.
inline constexpr char kTraceCategory[] = "QVT.DropScanner";
inline constexpr int kTraceLevel = 5;
QVTDROPSCANNER_EXPORT void DropScannerTrace(std::string_view text);

} // namespace QVT::QVTDropScanner
