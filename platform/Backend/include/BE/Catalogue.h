// Every interface and class ID of the Backend's data half.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace BE {

using Kvx::detail::MakeGuid;

inline constexpr QDR::IID kIID_ISerializeable = MakeGuid("EE7A11B2-FC5F-4E22-BA2E-6C5D9340CDBD");
inline constexpr QDR::IID kIID_IPropertyMap = MakeGuid("814DDA28-5B41-4F12-B67A-7450BFA3191E");
inline constexpr QDR::IID kIID_IXMLFileWriter = MakeGuid("85B98C96-459C-45D5-B532-DFDD3E94E246");
inline constexpr QDR::IID kIID_IXMLFileReader = MakeGuid("FBAB9A58-CF8E-4D98-866F-E9DEDB679CE9");
inline constexpr QDR::IID kIID_IXMLStringWriter = MakeGuid("4D0616E0-13A7-4231-9988-4ABB89173208");
inline constexpr QDR::IID kIID_IXMLStringReader = MakeGuid("2C1D61EA-B171-4B8D-8CFB-E8B278EB957F");
inline constexpr QDR::IID kIID_DataWriter = MakeGuid("7D994743-4DA1-42D2-9367-E37910BACC95");
inline constexpr QDR::IID kIID_DataReader = MakeGuid("B2ACCC6B-5054-4B7A-B5C0-E9103D7AB31E");
inline constexpr QDR::IID kIID_IBackend = MakeGuid("CA29ECC0-58A5-4789-809B-97AB0B1363B1");

inline constexpr QDR::CLSID kPropertyMapClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A01");
inline constexpr QDR::CLSID kXMLFileWriterClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A02");
inline constexpr QDR::CLSID kXMLFileReaderClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A03");
inline constexpr QDR::CLSID kXMLStringWriterClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A04");
inline constexpr QDR::CLSID kXMLStringReaderClassID = MakeGuid("3E0C7C57-6D2B-4B59-9E1C-5A3D2F1B7A05");

} // namespace BE
