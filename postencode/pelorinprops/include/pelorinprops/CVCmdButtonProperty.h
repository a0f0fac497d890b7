// A push button among a command's settings: a caption, a description text
// and a click procedure whose result reaches the host's status callback
// unchanged. It has no saved form (no serializer face).
#pragma once

#include <memory>

#include "QDR/CriticalSection.h"
#include "pelorinprops/CVProperty.h"
#include "qvtfoundation/StringUtils.h"

namespace Pelorin {

class CVCmdButtonProperty : public IVCmdButtonProperty {
public:
    CVCmdButtonProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID, VDataType type,
                        IVServicesManager* services, IVPropertyMediator* mediator);
    CVCmdButtonProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                        VDataType type, IVServicesManager* services, IVPropertyMediator* mediator);
    CVCmdButtonProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    // A copy has the source's inner property but no caption, description
    // text or click procedure.
    CVCmdButtonProperty(const CVCmdButtonProperty& source);
    CVCmdButtonProperty& operator=(const CVCmdButtonProperty& source);

    // IVUnknown
    VResult QueryInterface(const _VGUID& id, void** out) override;
    VUInt32 AddRef() override;
    VUInt32 Release() override;

    // IVProperty
    VResult GetPropertyName(VUnicode* buffer, VUInt32* length) override;
    VResult GetPropertyDescription(VUnicode* buffer, VUInt32* length) override;
    VResult GetPropertyID(VUInt32* out) override;
    VResult GetPropertyGroupID(VUInt32* out) override;
    VResult GetPropertyDataType(VDataType* out) override;
    VResult GetPropertyDefaultData(void* buffer, VUInt32* length) override;
    VResult GetPropertyData(void* buffer, VUInt32* length) override;
    // Only 4-byte blocks.
    VResult SetPropertyData(const void* data, VUInt32 length) override;
    VResult GetPropertyFlags(VUInt32* out) override;
    VResult GetCapabilities(VUInt32 selector, void* input, void* output, VUInt32* outputLength) override;
    VResult CloneProperty(IVProperty** out) override;
    VResult SetProperyMediator(IVPropertyMediator* mediator) override;
    VResult GetObjectId(_VGUID* out) override;
    VResult Reset() override;

    // IVCmdButtonProperty. The text getters read `*length` as input: a
    // positive `*length` with a null buffer is refused.
    VResult ButtonClicked(VButtonStatusCallback callback, void* context) override;
    VResult GetButtonCaption(VUnicode* buffer, VUInt32* length) override;
    VResult GetDescriptionText(VUnicode* buffer, VUInt32* length) override;

    virtual ~CVCmdButtonProperty();
    // The 4-byte value; nothing written when none was stored.
    virtual VResult GetPropertyData(VUInt32* value);
    virtual VResult SetPropertyData(VUInt32 value);
    virtual VResult SetOnClickProc(VButtonClickProc procedure, void* context);
    virtual VResult SetButtonCaption(const VUnicode* caption);
    virtual VResult SetDescriptionText(const VUnicode* text);
    virtual VResult SetDescriptionText(const char* utf8Text);

    VResult SetPropertyName(const VUnicode* name);
    VResult SetPropertyDesc(const char* utf8Description);
    VResult SetPropertyDesc(const VUnicode* description);
    VResult SetPropertyGroupID(VUInt32 groupID);

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID, VDataType type);
    static VResult GiveOwnText(const VWString* text, VUnicode* buffer, VUInt32* length);

    IVServicesManager* mServices = nullptr;
    CVProperty* mInner = nullptr;
    VUInt32 mRefCount = 1;
    VButtonClickProc mClickProc = nullptr;
    void* mClickContext = nullptr;
    std::unique_ptr<VWString> mCaption;
    std::unique_ptr<VWString> mDescriptionText;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin
