// Every class ID, interface ID, station name and preference key of the
// audio library, in one place.
#pragma once

#include "Kvx/GuidLiteral.h"
#include "QDR/ImmutableString.h"

namespace Zq {

using Kvx::detail::MakeGuid;

// Classes made by ID through the class factory, in registration order.
inline constexpr QDR::CLSID kAsioHostClassID = MakeGuid("C50F836C-F5ED-4b54-9316-D07E2F9B1DF6");
inline constexpr QDR::CLSID kChannelMapInputClassID = MakeGuid("127BA9FD-DA87-44b4-A911-73971AB7624D");
inline constexpr QDR::CLSID kChannelMapOutputClassID = MakeGuid("C3F4825E-5E86-401e-82A7-C2EDBBEF014D");
inline constexpr QDR::CLSID kMonitorMixerClassID = MakeGuid("23EA870E-788A-4a5b-BADE-33C5C509C8E8");
inline constexpr QDR::CLSID kPluginSoundRenderClassID = MakeGuid("F4B2BEE5-803A-4cdb-BC01-3BCA8B5764EA");

inline constexpr QDR::IID kIID_IAsioHost = MakeGuid("A4D0BF1A-8C00-4733-8949-451C72284700");
// A further ID the ASIO host answers with its primary face.
inline constexpr QDR::IID kIID_IAsioHostAlias = MakeGuid("20ACB890-F2A8-471B-A175-2BFD3FAD6F94");
inline constexpr QDR::IID kIID_IAudioDevice = MakeGuid("96EAA2EE-C056-4915-9E26-2C725086C117");
inline constexpr QDR::IID kIID_IAudioPlaybackMixer = MakeGuid("F0CBD26C-4D9C-4B68-ACF6-7D70DA2AC836");
inline constexpr QDR::IID kIID_IMonitorMixer = MakeGuid("C8983410-90E1-414C-9C67-3F539611B01D");
inline constexpr QDR::IID kIID_IPluginSoundRender = MakeGuid("F50FB0D2-362D-4480-82C9-F6F03201B103");
// The second ID of the plug-in audio renderer's primary face; render IDs
// are resolved with it.
inline constexpr QDR::IID kIID_IPluginSoundRenderAlias = MakeGuid("FAAB11F1-70E3-45DD-8B00-0D808F001DF4");
// This library's own question to a renderer it made: the object itself, so
// the suite can tell a renderer whose mixer never started.
inline constexpr QDR::IID kIID_PluginSoundRenderObject = MakeGuid("5C1D8E27-93A4-4F0B-8B6E-2D7F40C91A36");
// Implemented by the exporter host's export session.
inline constexpr QDR::IID kIID_IAudioRenderContainer = MakeGuid("E1B182D6-1EED-42FD-9D7B-3BF4368AAF51");
// The object a playback feed tells each buffer's play time.
inline constexpr QDR::IID kIID_IClockListener = MakeGuid("FB5DF82F-7A87-4C74-9C0A-E11130DA3F9C");
// The audio input meter's two IDs.
inline constexpr QDR::IID kIID_IAudioMeterPrimary = MakeGuid("72EA4701-F615-11D5-ABC4-C186585E63E0");
inline constexpr QDR::IID kIID_IAudioMeterSecondary = MakeGuid("7428F343-9612-4068-9FBC-DCFB052E88B8");

// Stations.
inline const QDR::ImmutableString kMonitorMixerStation{"Zq.MonitorMixer.Station"};

// Preference keys of the ASIO host.
inline const QDR::ImmutableString kPrefsAsioDriverName{"Zq.Audio.ASIOHost.DriverName"};
inline const QDR::ImmutableString kPrefsAsioDefaultDriverPrefs{"Zq.Audio.ASIOHost.DefaultDriverPrefs"};
inline const QDR::ImmutableString kPrefsAsioDefaultDriverWdmPrefs{"Zq.Audio.ASIOHost.DefaultDriverWdmPrefs"};

// Result codes.
inline constexpr int32_t kResultAsioOK = int32_t(0x200B0000);
inline constexpr int32_t kResultAsioDriverFailed = int32_t(0xA00B0004);
inline constexpr int32_t kResultAsioBuffersFailed = int32_t(0xA00B0005);
inline constexpr int32_t kResultNoAudioDriverStarted = int32_t(0xA007012D);
inline constexpr int32_t kResultAborted = int32_t(0xA00F0007);
inline constexpr int32_t kResultTooManyChannels = int32_t(0xA0070130);

} // namespace Zq
