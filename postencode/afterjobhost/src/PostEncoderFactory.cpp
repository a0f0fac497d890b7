#include "afterjobhost/Exceptions.h"
#include "afterjobhost/PostEncoder.h"

#include <QDR/ClassFactory.h>
#include <QDR/Exceptions.h>
#include <QDR/StaticSingleton.h>

namespace AfterJobHost {

namespace {

class PostEncoderFactory : public IPostEncoderFactory {
public:
    using Singleton = QDR::StaticSingleton<PostEncoderFactory>;

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    ~PostEncoderFactory() override = default;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (out == nullptr)
            return kNotSupported;
        if (iid == kIID_IPostEncoderFactory || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<IPostEncoderFactory*>(this);
            AddRef();
            return 0;
        }
        *out = nullptr;
        return kNotSupported;
    }
    int32_t CreatePostEncoder(QDR::InterfaceRef<IPostEncoder>& out) override
    {
        auto* made = new (std::nothrow) PostEncoder();
        if (made == nullptr)
            throw QDR::NullInterfaceException();
        QDR::InterfaceRef<PostEncoder> hold(made);
        int32_t result;
        // The host's own exceptions stop here: the engine knows nothing of them.
        try {
            result = made->LoadCommands();
        } catch (const QVT::QVTVRException& e) {
            result = static_cast<int32_t>(e.code);
        } catch (const QVT::QVTException&) {
            result = static_cast<int32_t>(kErrorUnknown);
        }
        out = QDR::InterfaceRef<IPostEncoder>(static_cast<IPostEncoder*>(made));
        return result;
    }
    void GetSelfRef(QDR::InterfaceRef<IPostEncoderFactory>& out) override
    {
        out = QDR::InterfaceRef<IPostEncoderFactory>(this);
    }
};

void CreateFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    auto factory = PostEncoderFactory::Singleton::Get<IPostEncoderFactory>();
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(factory.Get_NoThrow()));
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

void CreatePostEncoderObject(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    QDR::InterfaceRef<PostEncoder> made(new PostEncoder());
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(made.Get_NoThrow()));
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

} // namespace

void RegisterClasses()
{
    QDR::ClassFactory::RegisterQDRClass(kPostEncoderFactoryClassID, "kPostEncoderFactoryClassID", "PostEncoderFactory",
                                        CreateFactory, QDR::QDRGetClassCategories);
    QDR::ClassFactory::RegisterQDRClass(kPostEncoderClassID, "kPostEncoderClassID", "PostEncoder",
                                        CreatePostEncoderObject, QDR::QDRGetClassCategories);
}

bool IsFactoryBuilt() { return PostEncoderFactory::Singleton::IsBuilt(); }

} // namespace AfterJobHost
