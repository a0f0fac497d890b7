// Every interface and class ID that WriterHost defines or answers.
#pragma once

#include "Kvx/Catalogue.h"
#include "Kvx/GuidLiteral.h"

// The video renderer library names the renderer class and the render
// container; with it in the build its IDs are the ones used here.
#if __has_include("VisionRender/VisionRender.h")
#include "VisionRender/VisionRender.h"
#define WRITERHOST_VISIONRENDER_IDS 1
#endif

namespace Zq {

using Kvx::detail::MakeGuid;

// Parameter model (the Kvx interfaces' IDs live in Kvx/Catalogue.h).
inline constexpr QDR::IID kIID_IExporterParamPrivate = MakeGuid("B07C2FD8-171A-4B8B-839A-9CBC90F05A3A");
// Asked inside WriterHost to reach the container object itself.
inline constexpr QDR::IID kIID_ExporterParamContainer = MakeGuid("A9BA8A67-2C3B-4EC3-AEA9-C72AB9A365F5");
inline constexpr QDR::IID kIID_IChangedParam = MakeGuid("5A914A17-3F62-448B-AD5F-124750EB6A2F");
inline constexpr QDR::IID kIID_ChangedParam = MakeGuid("ED67807E-8FF1-4FC6-827C-8E36D9DA804C");

inline constexpr QDR::CLSID kExporterParamBoolClassID = MakeGuid("D0F6B8AF-8DDB-4381-ACF8-3E817480D07D");
inline constexpr QDR::CLSID kExporterParamIntClassID = MakeGuid("9F049AB7-D48F-43e9-A8CA-4D7F21233625");
inline constexpr QDR::CLSID kExporterParamDoubleClassID = MakeGuid("018CF63D-C58D-4d39-97DF-36B6B2D6EF88");
inline constexpr QDR::CLSID kExporterParamInt64ClassID = MakeGuid("8DEF7863-204E-4206-8791-54A78F15C66B");
inline constexpr QDR::CLSID kExporterParamStringClassID = MakeGuid("A43AB77D-3A01-4173-B6EA-AEB9B4AE884B");
inline constexpr QDR::CLSID kExporterParamPointClassID = MakeGuid("8D9836E8-D00A-4a00-BFC0-DFBB73540736");

// Exporter modules, factory and sessions.
inline constexpr QDR::CLSID kExporterFactoryClassID = MakeGuid("BFBBBB19-6B9D-4529-ADCC-5B356BB59CE9");
inline constexpr QDR::IID kIID_IExporterFactory = MakeGuid("D3092DCF-904A-4A97-B4CA-66AED7540D57");
// The key under which the exporter module factory is handed to PlugLoader.
inline constexpr QDR::GUID kExporterModuleFactoryKey = kIID_IExporterFactory;
inline constexpr QDR::IID kIID_IExporterModule = MakeGuid("88CE76A2-9B29-4A78-BE3D-3FD8ADC5FBD7");
inline constexpr QDR::IID kIID_ExporterModule = MakeGuid("C04B1453-FF76-4CF0-B351-F66FA575E477");
inline constexpr QDR::IID kIID_ExporterPluginModule = MakeGuid("8D828515-4B4D-49CC-BF53-AED01EE70493");
inline constexpr QDR::IID kIID_ExporterQVTModule = MakeGuid("C493CBEA-8A28-496B-9246-336FA1EA9F78");
inline constexpr QDR::IID kIID_IExporter = MakeGuid("1AD875A2-6082-4CFE-8480-DFEF21AD44B0");
inline constexpr QDR::IID kIID_Exporter = MakeGuid("DE9FC912-C73D-4959-B58C-98284CC9D416");
#if !WRITERHOST_VISIONRENDER_IDS
inline constexpr QDR::IID kIID_IVideoRenderContainer = MakeGuid("639A008D-0EFC-46F9-8609-1D5673379003");
#endif
// The exporter wrapper that the host application registers.
inline constexpr QDR::IID kIID_IQVTWrapper = MakeGuid("6E0C0F2B-9FBC-4396-8D79-0CE343A4730F");
inline constexpr QDR::IID kIID_ExporterFileObject = MakeGuid("D0682268-1675-4D4A-B4DD-392B0561B141");

// Outside renderers made for a session.
#if !WRITERHOST_VISIONRENDER_IDS
inline constexpr QDR::CLSID kVideoRendererClassID = MakeGuid("347D9FBB-E192-4BC5-8975-402DCE72C2CC");
#endif
inline constexpr QDR::IID kIID_VideoRenderer = MakeGuid("6DE16D8C-0F0C-4CC0-AFE5-8D9AB18DF536");
inline constexpr QDR::CLSID kAudioRendererClassID = MakeGuid("F4B2BEE5-803A-4CDB-BC01-3BCA8B5764EA");
inline constexpr QDR::IID kIID_AudioRenderer = MakeGuid("F50FB0D2-362D-4480-82C9-F6F03201B103");

} // namespace Zq
