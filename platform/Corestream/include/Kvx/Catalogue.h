// Every interface and class ID that Corestream defines or declares.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace Kvx {

using detail::MakeGuid;

// Media types.
inline constexpr QDR::GUID kMediaType_Video = MakeGuid("CFB77ECB-FE9D-4F8D-8324-8C6572502FA9");
// MakeGuid checks the length, the hyphens and the digits while compiling. A wrong but valid
// hexadecimal digit still compiles and simply gives another ID.
inline constexpr QDR::GUID kMediaType_Audio = MakeGuid("0FECE82B-8E82-48E8-AEC8-D9F8358E0A32");

// Interfaces implemented here.
inline constexpr QDR::IID kIID_IAbort = MakeGuid("51351F60-243D-4288-8B8E-3A3893D931A3");
// Becomes the kIID of the interface with the same name in Interfaces.h, as the IDs around it do
// for theirs.
inline constexpr QDR::IID kIID_IRenderableCutlistProvider = MakeGuid("52A4E49C-E8AB-488F-BEF6-EBE4DA165E38");
inline constexpr QDR::IID kIID_IMediaManager = MakeGuid("C45F04BD-79B3-457E-BAF8-97C7893536CE");

// Exporter parameter model, implemented by the exporter host.
inline constexpr QDR::IID kIID_IExporterParam = MakeGuid("6E4D1D30-C8A7-4F4D-8A61-23FEE85D60DE");
// ExporterParam.h ties this ID and the next three to their interfaces through kIID, so a change
// here changes what those interfaces are asked for by.
inline constexpr QDR::IID kIID_IExporterParamEditor = MakeGuid("96DAE3BF-1373-42CD-9F4E-43C87942E745");
inline constexpr QDR::IID kIID_IExporterParamContainer = MakeGuid("CBA5DAE1-3DCC-4C86-98A6-6CAAE3D2D544");
inline constexpr QDR::IID kIID_IExporterParamContainerFactory = MakeGuid("F239813C-DDE5-44C9-B426-CAA3D48FDD67");
inline constexpr QDR::IID kIID_IExporterParamFactory = MakeGuid("E6062784-3822-4733-AA30-F716AF5547D1");

inline constexpr QDR::CLSID kExporterParamContainerClassID = MakeGuid("5C20A4A5-5E7C-4032-85B8-26AD4531FE7B");
inline constexpr QDR::CLSID kExporterParamContainerFactoryClassID = MakeGuid("35F03197-11FD-4397-8C65-90B7B6F87704");
// The lower-case "40a0" parses to the same 0x40A0 as upper case would.
inline constexpr QDR::CLSID kExporterParamFactoryClassID = MakeGuid("1842EB54-2ACB-40a0-BC7F-0EF772697391");

} // namespace Kvx
