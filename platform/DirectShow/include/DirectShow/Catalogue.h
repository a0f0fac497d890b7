// Every interface ID, stream purpose, media and format type of the
// multimedia-stream stand-in. The values are this library's own.
#pragma once

#include "Kvx/GuidLiteral.h"
#include "QDR/QDRUnknown.h"

namespace DirectShow {

using MSPID = QDR::GUID;

// The IDs share all but their last digits, and interfaces count up from 0001. A new one needs an
// unused value, since equal IDs could not be told apart.
inline constexpr QDR::IID kIID_IDirectDraw = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40001");
inline constexpr QDR::IID kIID_IDirectDrawSurface = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40002");
inline constexpr QDR::IID kIID_IAMMultiMediaStream = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40003");
inline constexpr QDR::IID kIID_IMediaStream = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40004");
inline constexpr QDR::IID kIID_IDirectDrawMediaStream = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40005");
inline constexpr QDR::IID kIID_IAudioMediaStream = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40006");
inline constexpr QDR::IID kIID_IStreamSample = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40007");
// The sample interfaces derive from IStreamSample but have IDs of their own; each derived class's
// kIID hides the inherited one.
inline constexpr QDR::IID kIID_IDirectDrawStreamSample = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40008");
inline constexpr QDR::IID kIID_IAudioStreamSample = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40009");
// The count is hexadecimal: 0009 is followed by 000A, and 000F is the last one taken.
inline constexpr QDR::IID kIID_IAudioData = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000A");
inline constexpr QDR::IID kIID_IGraphBuilder = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000B");
inline constexpr QDR::IID kIID_IBaseFilter = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000C");
inline constexpr QDR::IID kIID_IPin = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000D");
inline constexpr QDR::IID kIID_IEnumFilters = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000E");
inline constexpr QDR::IID kIID_IEnumPins = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D4000F");

// Stream purposes.
inline constexpr MSPID MSPID_PrimaryVideo = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40100");
// Purposes start at 0100, apart from the interfaces. MSPID is only an alias of QDR::GUID, so the
// compiler does not notice a media type passed as a purpose.
inline constexpr MSPID MSPID_PrimaryAudio = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40101");

// Media types and format types of pin connections.
inline constexpr QDR::GUID MEDIATYPE_Video = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40200");
// Media types start at 0200 and go into the majortype field of AM_MEDIA_TYPE.
inline constexpr QDR::GUID MEDIATYPE_Audio = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40201");
// Format types start at 0300 and go into formattype, which tells a reader what structure pbFormat
// points to: for this one, a VIDEOINFOHEADER.
inline constexpr QDR::GUID FORMAT_VideoInfo = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40300");
inline constexpr QDR::GUID FORMAT_VideoInfo2 = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40301");
inline constexpr QDR::GUID FORMAT_MPEGVideo = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40302");
// Here the format block is a WAVEFORMATEX, so check formattype before casting pbFormat.
inline constexpr QDR::GUID FORMAT_WaveFormatEx = Kvx::detail::MakeGuid("3B1D7A40-51C2-4E0A-9E61-7A2C10D40303");

} // namespace DirectShow
