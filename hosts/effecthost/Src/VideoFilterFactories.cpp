/*
 * Brings legacy and effect filter modules together in one list and creates video filters from it
 * by match name. Lookups by name run through one search that collects the list afresh and takes
 * the first match, so a legacy module wins over an effect of the same name when all kinds are
 * asked for. An unknown name leaves the caller's reference empty, while a missing source factory
 * throws. The intrinsic motion and opacity components use the same factory, and get an offline
 * component in place of a filter that cannot be had.
 */
#include "effecthost/VideoFilterFactories.h"

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/CutwellVideoFilterModule.h"
#include "effecthost/KFVideoFilterFactory.h"

namespace Zq {

QDR::InterfaceRef<VideoFilterFactory> VideoFilterFactory::Make()
{
    return QDR::InterfaceRef<VideoFilterFactory>(new VideoFilterFactory());
}

// Any other identity gets null, and no reference is added here.
void* VideoFilterFactory::QueryOtherInterface(const QDR::IID& iid)
{
    // The identity is answered with the factory's one face.
    return iid == kIID_VideoFilterFactory ? static_cast<IVideoFilterFactory*>(this) : nullptr;
}

// A kind that is none of the three leaves the list untouched. Effect modules are appended, so the
// caller should pass in an empty list, as Find does.
void VideoFilterFactory::GetModules(int32_t kind, std::vector<IVideoFilterModuleRef>& out)
{
    // Legacy filters come first.
    if (kind == kVideoFilterKind_Legacy || kind == kVideoFilterKind_All) {
        auto factory = CutwellVideoFilterFactory::Shared::Get();
        if (!factory)
            throw QDR::NullInterfaceException();
        factory->GetModules(out);
    }
    if (kind == kVideoFilterKind_Effect || kind == kVideoFilterKind_All) {
        auto factory = KFVideoFilterFactory::GetShared();
        if (!factory)
            throw QDR::NullInterfaceException();
        for (const auto& module : factory->GetAllModules())
            out.push_back(QDR::QueryInterfaceRef<IVideoFilterModule>(module));
    }
}

IVideoFilterModuleRef VideoFilterFactory::Find(const QDR::ImmutableString& matchName, int32_t kind)
{
    std::vector<IVideoFilterModuleRef> modules;
    GetModules(kind, modules);
    for (const auto& module : modules) {
        auto filterModule = QDR::QueryInterfaceRef<IFilterModule>(module);
        // A module without the filter interface ends the search with an exception, even if a later
        // one would have matched.
        if (!filterModule)
            throw QDR::NullInterfaceException();
        if (filterModule->GetMatchName() == matchName)
            return module;
    }
    return {};
}

void VideoFilterFactory::FindModule(const QDR::ImmutableString& matchName, IVideoFilterModuleRef& out)
{
    // Cleared first, so that the caller holds no earlier module if the search throws.
    out.Reset();
    out = Find(matchName, kVideoFilterKind_All);
}

void VideoFilterFactory::CreateVideoFilterOfKind(const QDR::ImmutableString& matchName, int32_t kind,
                                                 BE::IVideoFilterRef& out)
{
    out.Reset();
    // When nothing matches, out simply stays empty; MakeIntrinsic relies on this to choose its
    // offline component.
    if (IVideoFilterModuleRef module = Find(matchName, kind))
        CreateVideoFilterFromModule(module, out);
}

void VideoFilterFactory::CreateVideoFilter(const QDR::ImmutableString& matchName, BE::IVideoFilterRef& out)
{
    CreateVideoFilterOfKind(matchName, kVideoFilterKind_All, out);
}

void VideoFilterFactory::CreateVideoFilterFromModule(const IVideoFilterModuleRef& module, BE::IVideoFilterRef& out)
{
    out.Reset();
    if (!module)
        throw QDR::NullInterfaceException();
    // The module's result code is not looked at: an empty filter is the
    // answer.
    (void)module->CreateVideoFilter(out);
}

QDR::InterfaceRef<VideoFilterFactory> VideoFilterFactory::GetSelfReference()
{
    return QDR::InterfaceRef<VideoFilterFactory>(this);
}

void CreateVideoFilterFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(VideoFilterFactory::Make());
}

namespace {

// The kinds are used only for the offline component, one parameter for each in the given order:
// {9} yields a single parameter.
BE::IComponentRef MakeIntrinsic(const char* matchName, const std::vector<int32_t>& kinds)
{
    auto factory = QDR::CreateClassInstanceRef<IVideoFilterFactory>(kVideoFilterFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    const QDR::ImmutableString name(matchName);
    BE::IVideoFilterRef filter;
    // Asking for effects alone keeps a legacy filter of the same name from being chosen.
    factory->CreateVideoFilterOfKind(name, kVideoFilterKind_Effect, filter);
    BE::IComponentRef component;
    if (filter) {
        component = BE::ComponentFactory::CreateVideoFilterComponent(filter);
    } else {
        std::vector<BE::OfflineComponentParam> params;
        params.reserve(kinds.size());
        for (int32_t kind : kinds)
            params.push_back({kind, false});
        component = BE::ComponentFactory::CreateOfflineVideoFilterComponent(name, kVideoFilterKind_Effect, params);
    }
    if (!component)
        throw QDR::NullInterfaceException();
    // Set on the real and the offline component alike.
    component->SetFlag(1);
    return component;
}

} // namespace

void IntrinsicVideoFilterFactory::CreateMotionComponent(BE::IComponentRef& out)
{
    out.Reset();
    out = MakeIntrinsic(kMatchnameMotion, {15, 9, 9, 12, 9, 15, 9});
}

void IntrinsicVideoFilterFactory::CreateOpacityComponent(BE::IComponentRef& out)
{
    out.Reset();
    out = MakeIntrinsic(kMatchnameOpacity, {9});
}

QDR::InterfaceRef<IntrinsicVideoFilterFactory> IntrinsicVideoFilterFactory::GetSelfReference()
{
    return QDR::InterfaceRef<IntrinsicVideoFilterFactory>(this);
}

} // namespace Zq
