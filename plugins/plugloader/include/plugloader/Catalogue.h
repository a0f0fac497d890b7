// Every interface and class ID that PlugLoader defines, in one place.
#pragma once

#include "Kvx/GuidLiteral.h"

namespace Zq {

// Two callers name the plug-in interface by different IDs; plug-in objects
// answer both with their IPlugin face.
inline constexpr QDR::IID kIID_IPlugin = Kvx::detail::MakeGuid("A42ABBC4-F9FF-4C89-A426-CFA7FEBD5884");
inline constexpr QDR::IID kIID_PluginImpl = Kvx::detail::MakeGuid("64AC1DCE-3D69-4870-987A-E7D66C5874D1");
inline constexpr QDR::IID kIID_IPiPL = Kvx::detail::MakeGuid("DB54DBA9-98F0-4122-93DF-D60996C9713A");
inline constexpr QDR::IID kIID_IPluginModuleFactory = Kvx::detail::MakeGuid("04ACE1E9-EDAA-454D-A2CA-E0D3552F784F");
inline constexpr QDR::IID kIID_IPluginModule = Kvx::detail::MakeGuid("93A4108C-A51F-4E6B-AECE-45FA4751BADD");
inline constexpr QDR::IID kIID_ComModuleFactory = Kvx::detail::MakeGuid("3234144E-DAA1-4641-A208-5B906F36DEA4");
inline constexpr QDR::IID kIID_ComModule = Kvx::detail::MakeGuid("E3A5A86B-2308-4934-8E97-1B248210AFA6");
inline constexpr QDR::IID kIID_MarkerCallbackHandler = Kvx::detail::MakeGuid("9B6847AB-A881-455D-8633-73798ED96C10");
inline constexpr QDR::IID kIID_TimelineSuiteObject = Kvx::detail::MakeGuid("3BD8DA8B-063A-4F76-91EA-5B1DB6B603FC");

// The GUID under which the COM-server module factory is registered.
inline constexpr QDR::GUID kComModuleFactoryID = kIID_ComModuleFactory;

} // namespace Zq
