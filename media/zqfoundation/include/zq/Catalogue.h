// Every class ID and interface ID of the media-layer foundation.
#pragma once

#include "Kvx/GuidLiteral.h"
#include "QDR/QDRUnknown.h"

namespace Zq {

using Kvx::detail::MakeGuid;

inline constexpr QDR::CLSID kMediaAcceleratorDatabaseClassID = MakeGuid("102BFB4C-1980-4e77-87DF-17B03D5B09DB");
inline constexpr QDR::CLSID kMediaAcceleratorDatabaseEntryClassID = MakeGuid("E727E14D-731C-47f8-9D24-2CB69E8C5323");
inline constexpr QDR::CLSID kEffectTypeClassID = MakeGuid("D85F9F4B-FDB5-482f-BD4F-16AACBBE0C94");

inline constexpr QDR::IID kIID_IMediaAcceleratorDatabase = MakeGuid("72369F05-706F-4E24-BD79-6FA013A8D411");
// The database class's own face (the same object pointer).
inline constexpr QDR::IID kIID_MediaAcceleratorDatabase = MakeGuid("C6A9D9CA-53D4-46FD-A70A-10FA226F3BCB");
// The entry class's own face, used to get an entry back from a reader.
inline constexpr QDR::IID kIID_MediaAcceleratorDatabaseEntry = MakeGuid("188662A3-1384-4441-B28B-1737611F9F74");
inline constexpr QDR::IID kIID_IMediaAcceleratorCopy = MakeGuid("4C1B7E32-8F0D-4E7B-9B8A-2D7C6E1F0A33");
inline constexpr QDR::IID kIID_PreemptionManager = MakeGuid("0D59AA44-1B43-4C85-9E7C-A4608D16C76B");
inline constexpr QDR::IID kIID_IPreemptableProxy = MakeGuid("5E0B3A61-7C2D-4F9A-8E15-9B4D2C7A6F01");

} // namespace Zq
