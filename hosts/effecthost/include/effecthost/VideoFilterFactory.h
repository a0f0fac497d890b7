// The video filter factory of the effect host: made by
// kVideoFilterFactoryClassID, it lists the video filter modules of a kind and
// makes video filters by match name. Declared here for its callers; the
// effect host implements and registers it.
#pragma once

#include <cstdint>
#include <vector>

#include "BE/VideoFilter.h"
#include "Kvx/GuidLiteral.h"
#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"

namespace Zq {

inline constexpr QDR::CLSID kVideoFilterFactoryClassID = Kvx::detail::MakeGuid("34E537A8-0694-411f-B6DC-1377263DC87B");
inline constexpr QDR::IID kIID_IVideoFilterFactory = Kvx::detail::MakeGuid("3AB2CED1-300F-4C9E-85C6-3EC54D2A7E5C");
// The factory class's own identity.
inline constexpr QDR::IID kIID_VideoFilterFactory = Kvx::detail::MakeGuid("FC84BF0F-A5FE-4191-BCF2-48EC2A89F2DC");

// Filter kinds.
inline constexpr int32_t kVideoFilterKind_Legacy = 1;
inline constexpr int32_t kVideoFilterKind_Effect = 2;
inline constexpr int32_t kVideoFilterKind_All = -1;

// A module that makes video filters (declared by the effect host).
class IVideoFilterModule;
using IVideoFilterModuleRef = QDR::InterfaceRef<IVideoFilterModule>;

class IVideoFilterFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IVideoFilterFactory;
    // Appends the modules of the kind (legacy ones first for -1); the list
    // is not cleared.
    virtual void GetModules(int32_t kind, std::vector<IVideoFilterModuleRef>& out) = 0;             // 4
    virtual void FindModule(const QDR::ImmutableString& matchName, IVideoFilterModuleRef& out) = 0; // 5
    // The first filter of the kind whose match name is the given one; empty
    // when none matches.
    virtual void CreateVideoFilterOfKind(const QDR::ImmutableString& matchName, int32_t kind,
                                         BE::IVideoFilterRef& out) = 0;                                          // 6
    virtual void CreateVideoFilter(const QDR::ImmutableString& matchName, BE::IVideoFilterRef& out) = 0;         // 7
    virtual void CreateVideoFilterFromModule(const IVideoFilterModuleRef& module, BE::IVideoFilterRef& out) = 0; // 8
};
using IVideoFilterFactoryRef = QDR::InterfaceRef<IVideoFilterFactory>;

} // namespace Zq
