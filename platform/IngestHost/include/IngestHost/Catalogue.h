// Every class and interface ID of the importer host.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace Zq {

// The media-information factory: opens files and synthetic sources, lists
// the importers.
inline constexpr QDR::CLSID kMediaInfoFactoryClassID = Kvx::detail::MakeGuid("ABBB22E3-1D4D-4c87-8BFF-3162577F0528");
inline constexpr QDR::IID kIID_IImporterFactory = Kvx::detail::MakeGuid("D1CDE6FB-7E90-4D4F-927D-D524641184B7");
inline constexpr QDR::IID kIID_IImporterRegistry = Kvx::detail::MakeGuid("8DB73A9C-526F-4145-B454-98603C920FC2");
inline constexpr QDR::IID kIID_ISyntheticImporter = Kvx::detail::MakeGuid("6C1B2E70-4E0B-4F43-9B0B-2D3A4F0C9E11");
inline constexpr QDR::IID kIID_IImporterInfo = Kvx::detail::MakeGuid("6C1B2E70-4E0B-4F43-9B0B-2D3A4F0C9E12");
inline constexpr QDR::IID kIID_IFile = Kvx::detail::MakeGuid("6C1B2E70-4E0B-4F43-9B0B-2D3A4F0C9E13");
// The source-metadata face of an importer instance.
inline constexpr QDR::IID kIID_ISourceMetadata = Kvx::detail::MakeGuid("6C1B2E70-4E0B-4F43-9B0B-2D3A4F0C9E14");

// The range-copy, metadata, timecode and info-text face of an importer
// instance.
inline constexpr QDR::IID kIID_IImportedFileServices = Kvx::detail::MakeGuid("6C1B2E70-4E0B-4F43-9B0B-2D3A4F0C9E15");

} // namespace Zq
