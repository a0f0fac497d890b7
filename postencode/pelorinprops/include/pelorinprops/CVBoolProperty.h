// An on/off setting: one byte, 0 false, saved as "TRUE" / "FALSE".
#pragma once

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVBoolProperty : public CVTypedProperty<IVBoolProperty, CVBoolProperty> {
    using Shell = CVTypedProperty<IVBoolProperty, CVBoolProperty>;

public:
    CVBoolProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                   unsigned char defaultValue, unsigned char value, IVServicesManager* services,
                   IVPropertyMediator* mediator);
    CVBoolProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                   unsigned char defaultValue, unsigned char value, IVServicesManager* services,
                   IVPropertyMediator* mediator);
    CVBoolProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVBoolProperty(const CVBoolProperty& source);
    CVBoolProperty& operator=(const CVBoolProperty& source);

    // IVBoolProperty. A block longer than one byte is read for its first
    // byte only; with nothing stored `*out` is left as it was.
    VResult GetCurValue(unsigned char* out) const override;
    VResult SetCurValue(unsigned char value) override;
    ~CVBoolProperty() override = default;
    virtual VResult SetDirectCurValue(unsigned char value);

    // IVPropertySerializer
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult SetDataSize(VUInt32 length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult SetPropertyData(const void* data, VUInt32 length) override;
    VResult SetPropertyDefaultData(unsigned char value);
    VResult SetPropertyData(unsigned char value);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                   unsigned char defaultValue, unsigned char value);
};

} // namespace Pelorin
