// The post-encoder: runs the post-encode commands after an export and
// presents their settings as exporter parameters; its factory; the two
// messages it sends.
#pragma once

#include "afterjobhost/Engine.h"

#include <Kvx/ExporterParam.h>
#include <QDR/InterfaceRef.h>
#include <QDR/Listener.h>
#include <QDR/Message.h>
#include <QDR/QDRUnknown.h>
#include <QDR/Station.h>
#include <writerhost/ChangedParam.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace AfterJobHost {

inline constexpr QDR::CLSID kPostEncoderFactoryClassID{
    0xBB113FC0, 0xC165, 0x4f59, {0x9F, 0x44, 0xB8, 0x99, 0xBF, 0x6E, 0x20, 0x93}};
inline constexpr QDR::CLSID kPostEncoderClassID{
    0x07BAE49C, 0xBFBB, 0x4f49, {0xAC, 0xC7, 0x2E, 0x6D, 0xAD, 0x42, 0x4B, 0x06}};
inline constexpr QDR::IID kIID_IPostEncoder{
    0x898B5624, 0xAFEF, 0x452B, {0x8F, 0xD2, 0xE4, 0x77, 0xD5, 0x7C, 0x4D, 0x38}};
inline constexpr QDR::IID kIID_IPostEncoderAlt{
    0xC7F05DBF, 0x8C2C, 0x4C21, {0xAF, 0x1E, 0xB6, 0xCD, 0xF7, 0xD4, 0xF1, 0xEC}};
inline constexpr QDR::IID kIID_IPostEncoderFactory{
    0x338C88AA, 0x3A99, 0x4F70, {0xB7, 0x2D, 0x64, 0x64, 0x8A, 0x9A, 0xC8, 0x01}};

inline constexpr Pelorin::VResult kPostEncodeFailed = 0xA0070213;
inline constexpr QDR::Result kNotSupported = int32_t(0xA00A0001);

class IPostEncoder : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPostEncoder;
    using FileList = std::vector<std::u16string>;

    virtual int32_t GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) = 0;
    virtual int32_t SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) = 0;
    virtual int32_t ParamChanged(std::u16string identifier) = 0;
    virtual int32_t ButtonClicked(std::u16string identifier) = 0;
    virtual Zq::ChangedParamList* GetChangedParams() = 0;
    virtual uint32_t Execute() = 0;
    virtual int32_t SetOutputFiles(FileList files) = 0;
    virtual int32_t AddListener(QDR::Listener* listener) = 0;
    virtual int32_t RemoveListener(QDR::Listener* listener) = 0;
};

class IPostEncoderFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IPostEncoderFactory;
    // Makes a post-encoder with its commands loaded; answers the loading's
    // result (or the code of a host exception it stopped).
    virtual int32_t CreatePostEncoder(QDR::InterfaceRef<IPostEncoder>& out) = 0;
    virtual void GetSelfRef(QDR::InterfaceRef<IPostEncoderFactory>& out) = 0;
};

// ---- messages ----

class OperationProgressMessage : public QDR::MessageImpl<OperationProgressMessage> {
public:
    OperationProgressMessage(std::u16string text, float progress, bool flag)
        : mText(std::move(text)), mProgress(progress), mFlag(flag)
    {
    }
    const std::u16string& GetText() const { return mText; }
    float GetProgress() const { return mProgress; }
    bool GetFlag() const { return mFlag; }

private:
    std::u16string mText;
    float mProgress;
    bool mFlag;
};

struct PostEncoderEvent {
    int32_t kind = 0;
    std::u16string title;
    std::u16string text;
    bool flag = false;
};

class PostEncoderEventMessage : public QDR::MessageImpl<PostEncoderEventMessage> {
public:
    explicit PostEncoderEventMessage(const PostEncoderEvent& event) : mEvent(event) {}
    const PostEncoderEvent& GetEvent() const { return mEvent; }

private:
    PostEncoderEvent mEvent;
};

// The kind an event carries for a button's click status.
int32_t EventKindForClickStatus(uint32_t status);

// ---- the post-encoder ----

class PostEncoder : public IPostEncoder {
public:
    PostEncoder();
    PostEncoder(const PostEncoder&) = delete;
    PostEncoder& operator=(const PostEncoder&) = delete;

    uint32_t AddRef() override;
    uint32_t Release() override;
    ~PostEncoder() override;
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override;
    int32_t GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override;
    int32_t SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer> container) override;
    int32_t ParamChanged(std::u16string identifier) override;
    int32_t ButtonClicked(std::u16string identifier) override;
    Zq::ChangedParamList* GetChangedParams() override;
    uint32_t Execute() override;
    int32_t SetOutputFiles(FileList files) override;
    int32_t AddListener(QDR::Listener* listener) override;
    int32_t RemoveListener(QDR::Listener* listener) override;
    virtual void GetSelfRef(QDR::InterfaceRef<IPostEncoder>& out);
    // Takes the engine's commands (all disabled) and builds the container.
    virtual int32_t LoadCommands();

    // For tests: the enabled flags in command order.
    const std::vector<bool>& GetEnabledFlags() const { return mEnabled; }
    const QDR::StationID& GetStation() const { return mStation; }

    // The change-notification handler registered with every command.
    static unsigned char OnPropertiesChanged(Pelorin::IVProperty* first, Pelorin::IVProperty* second,
                                             Pelorin::CModifiedPropIterator* modified, void* context,
                                             Pelorin::VUInt32 kind);

private:
    struct VaultRef;
    void BuildContainer();
    void FillFromVault(Pelorin::IVPropertyVault* vault, size_t commandIndex,
                       const QDR::InterfaceRef<Kvx::IExporterParam>& multiGroup,
                       const QDR::InterfaceRef<Kvx::IExporterParamFactory>& factory);
    void ApplyChildren(const QDR::InterfaceRef<Kvx::IExporterParam>& group);
    void ApplyLeaf(const QDR::InterfaceRef<Kvx::IExporterParam>& param);
    void SetCurrentVault(Pelorin::IVPropertyVault* vault);
    // The first command whose vault holds a non-group property with this ID.
    Pelorin::IVPropertyVault* FindLeafVault(Pelorin::VUInt32 id, size_t* commandIndex);
    // The command whose vault holds group `id` (a parameter of type 8 only).
    Pelorin::IVPostEncodeCmd* FindGroupCommand(Pelorin::VUInt32 id, size_t* commandIndex);
    void HandleChange(Pelorin::CModifiedPropIterator* modified);
    std::u16string ErrorManagerText(Pelorin::VResult code);

    std::atomic<uint32_t> mRefs{0};
    Pelorin::CVTranscoderEngine* mEngine = nullptr;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mContainer;
    Pelorin::IVPropertyVault* mCurrentVault = nullptr;
    Zq::ChangedParamList mChanged;
    int mChangedCount = 0;
    FileList mOutputFiles;
    std::vector<Pelorin::IVPostEncodeCmd*> mCommands;
    std::vector<bool> mEnabled;
    QDR::StationID mStation;
};

// Registers the two classes with the class factory (once per process).
void RegisterClasses();

} // namespace AfterJobHost
