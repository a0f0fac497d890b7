// The class, interface and registration IDs that EffectHost defines. The
// video filter factory's IDs live with its interface (VideoFilterFactory.h).
#pragma once

#include "Kvx/GuidLiteral.h"

namespace Zq {

// Classes registered at start-up.
inline constexpr QDR::CLSID kKFVideoFilterClassID = Kvx::detail::MakeGuid("1157FD41-AE54-4c9a-AF99-242798E91CBF");
inline constexpr QDR::CLSID kKFVideoFilterFactoryClassID =
    Kvx::detail::MakeGuid("D29F967F-BD87-4473-A63A-616C34FE48BB");
inline constexpr QDR::CLSID kCutwellVideoFilterClassID = Kvx::detail::MakeGuid("5F1640CD-B1AC-4100-9E54-CA1FFF2F0492");
inline constexpr QDR::CLSID kCutwellVideoFilterFactoryClassID =
    Kvx::detail::MakeGuid("EC532E96-F845-4e7e-B0C6-FCC0F3B36B17");
inline constexpr QDR::CLSID kVideoTransitionFactoryClassID =
    Kvx::detail::MakeGuid("E051DEFB-E6DB-4085-B934-2673A966733C");
inline constexpr QDR::CLSID kKFVideoFilterArbitraryDataClassID =
    Kvx::detail::MakeGuid("3AF1A1A7-424A-4347-95B5-1C25BAD69AD5");
inline constexpr QDR::CLSID kCutwellVideoFilterArbitraryDataClassID =
    Kvx::detail::MakeGuid("9B8BD67E-4D42-4334-9A61-A538B34CFBF4");
// The outside renderer of a clip's frame (kFrameRendererClassID) is
// VisionRender's.

// Plug-in module factories: registration GUID = the factory's identity.
inline constexpr QDR::GUID kVideoTransitionModuleFactoryID =
    Kvx::detail::MakeGuid("3DBE9220-AA71-4C9D-9342-4C239A83A825");
inline constexpr QDR::GUID kCutwellVideoFilterModuleFactoryID =
    Kvx::detail::MakeGuid("0F171034-1DAC-4AEF-B5A2-6C39B0E4953E");
inline constexpr QDR::GUID kKFVideoFilterModuleFactoryID =
    Kvx::detail::MakeGuid("9EE18075-33C9-482A-B1A3-F2AB007A5A07");

// Record interfaces of legacy and meta plug-ins.
inline constexpr QDR::IID kIID_IVideoFilterPlugin = Kvx::detail::MakeGuid("F23D9E8E-67F6-4854-BE9D-85C397045665");
inline constexpr QDR::IID kIID_IVideoTransitionPlugin = Kvx::detail::MakeGuid("2B4B43EF-030A-4B85-BEB9-CAB0C0952D3D");

// Filter modules.
inline constexpr QDR::IID kIID_IFilterModule = Kvx::detail::MakeGuid("04C005FC-0477-49D5-BE15-413B384023B8");
inline constexpr QDR::IID kIID_IVideoFilterModule = Kvx::detail::MakeGuid("799F8F20-D8CF-4312-BAFB-03ACD170A753");
inline constexpr QDR::IID kIID_IKFVideoFilterModule = Kvx::detail::MakeGuid("00764D8F-64E5-45C2-AA48-CDBF9C1F4606");
inline constexpr QDR::IID kIID_KFVideoFilterModule = Kvx::detail::MakeGuid("47D408A2-BC2C-4750-96E9-AE6331134994");
inline constexpr QDR::IID kIID_IVideoTransitionModule = Kvx::detail::MakeGuid("122300D7-6234-4191-A1A1-EC100376008C");
inline constexpr QDR::IID kIID_ITransitionModule = Kvx::detail::MakeGuid("2F1E529D-C3B5-4799-975E-F4E7D9594796");
inline constexpr QDR::IID kIID_VideoTransitionModule = Kvx::detail::MakeGuid("ED8A3849-95CD-4760-9B82-8564F9F9F627");
inline constexpr QDR::IID kIID_IVideoTransitionFactory = Kvx::detail::MakeGuid("D11EC2B8-F36E-4645-BA8F-7066CA8B13F3");
inline constexpr QDR::IID kIID_VideoTransition = Kvx::detail::MakeGuid("19B413B2-F4B2-43EA-8D43-25BE1BD93B40");
inline constexpr QDR::IID kIID_TransitionCallbackData = Kvx::detail::MakeGuid("51B41734-40AE-4841-ABAA-92E3599034DE");
inline constexpr QDR::IID kIID_ICutwellVideoFilterModule =
    Kvx::detail::MakeGuid("E8B5B6AF-21FF-4F17-B754-F0BC0A2B848E");

} // namespace Zq
