// An integer setting. The data type chosen at construction fixes the
// stored width: 1 one byte, 2 two bytes, 3 four bytes unsigned, 14 four
// bytes signed. A closed range, active only when both bounds are non-zero,
// guards every store. Saved as a signed 32-bit decimal text.
#pragma once

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVLongProperty : public CVTypedProperty<IVLongProperty, CVLongProperty> {
    using Shell = CVTypedProperty<IVLongProperty, CVLongProperty>;
    friend Shell;

public:
    CVLongProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID, VDataType type,
                   VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum, IVServicesManager* services,
                   IVPropertyMediator* mediator);
    CVLongProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                   VDataType type, VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum,
                   IVServicesManager* services, IVPropertyMediator* mediator);
    CVLongProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVLongProperty(const CVLongProperty& source);
    CVLongProperty& operator=(const CVLongProperty& source);

    // IVLongProperty
    VResult GetMinRange(VUInt32* out) const override;
    VResult GetMaxRange(VUInt32* out) const override;
    // Types 1 and 2 give 0, type 3 leaves `*out` as it was and type 14
    // gives 0 when nothing is stored.
    VResult GetCurValue(VUInt32* out) const override;
    VResult SetCurValue(VUInt32 value) override;
    ~CVLongProperty() override;
    virtual VResult SetDirectCurValue(VUInt32 value);

    VResult Reset() override;
    VResult SetPropertyData(const void* data, VUInt32 length) override;

    // IVPropertySerializer. SetDataSize sets the load length: the byte
    // length with which LoadDirectDataFromPreset stores its value.
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult SetDataSize(VUInt32 length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult SetPropertyDefaultData(VUInt32 value);
    VResult SetPropertyData(VUInt32 value);
    // Stores both bounds, then clamps the value into them without telling
    // the mediator.
    VResult SetRange(VUInt32 minimum, VUInt32 maximum);
    // Null removes it.
    VResult SetOptionalProperty(IVOptionalProperty* property);

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID, VDataType type,
                   VUInt32 defaultValue, VUInt32 value, VUInt32 minimum, VUInt32 maximum);
    bool QueryOwnInterface(const _VGUID& id, void** out);
    bool RangeActive() const { return mMinimum != 0 && mMaximum != 0; }
    bool InRange(VUInt32 value, bool isSigned) const;
    VResult StoreValue(VUInt32 value, bool notify);

    VUInt32 mMinimum = 0;
    VUInt32 mMaximum = 0xFFFFFFFF;
    VUInt32 mLoadLength = 0;
    IVOptionalProperty* mOptional = nullptr;
};

} // namespace Pelorin
