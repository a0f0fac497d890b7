// The two factories that turn a match name into a video filter: the one
// made by kVideoFilterFactoryClassID, and the intrinsic factory that the
// host installs with the media model's component factory (motion and
// opacity, or offline placeholders for them).
#pragma once

#include "BE/Component.h"
#include "QDR/ObjectImpl.h"
#include "effecthost/FilterModules.h"
#include "effecthost/VideoFilterFactory.h"

namespace Zq {

// The factory class's own identity, answered beside its interface.
struct VideoFilterFactoryIdentity : QDR::QDRUnknown {
    static constexpr QDR::IID kIID = kIID_VideoFilterFactory;
};

class VideoFilterFactory final : public QDR::ObjectImpl<VideoFilterFactory, IVideoFilterFactory> {
public:
    static QDR::InterfaceRef<VideoFilterFactory> Make();

    void GetModules(int32_t kind, std::vector<IVideoFilterModuleRef>& out) override;
    void FindModule(const QDR::ImmutableString& matchName, IVideoFilterModuleRef& out) override;
    void CreateVideoFilterOfKind(const QDR::ImmutableString& matchName, int32_t kind,
                                 BE::IVideoFilterRef& out) override;
    void CreateVideoFilter(const QDR::ImmutableString& matchName, BE::IVideoFilterRef& out) override;
    void CreateVideoFilterFromModule(const IVideoFilterModuleRef& module, BE::IVideoFilterRef& out) override;
    virtual QDR::InterfaceRef<VideoFilterFactory> GetSelfReference(); // 9

    void* QueryOtherInterface(const QDR::IID& iid);

private:
    IVideoFilterModuleRef Find(const QDR::ImmutableString& matchName, int32_t kind);
};

class IntrinsicVideoFilterFactory final
    : public QDR::ObjectImpl<IntrinsicVideoFilterFactory, BE::IIntrinsicVideoFilterFactory> {
public:
    void CreateMotionComponent(BE::IComponentRef& out) override;
    void CreateOpacityComponent(BE::IComponentRef& out) override;
    virtual QDR::InterfaceRef<IntrinsicVideoFilterFactory> GetSelfReference(); // 6
};

// The class creator of kVideoFilterFactoryClassID.
void CreateVideoFilterFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

} // namespace Zq
