// A group of settings: carries the group's attribute and state as the
// 8-byte grPropData. The object keeps its own copies of both, which the
// group operations, the restore and the constructors keep in step with the
// data; SetPropertyData, SetPropertyDefaultData and Reset change only the
// data.
#pragma once

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVGroupProperty : public CVTypedProperty<IVGroupProperty, CVGroupProperty> {
    using Shell = CVTypedProperty<IVGroupProperty, CVGroupProperty>;

public:
    CVGroupProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID, VUInt32 attribute,
                    VUInt32 state, IVServicesManager* services, IVPropertyMediator* mediator);
    CVGroupProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                    VUInt32 attribute, VUInt32 state, IVServicesManager* services, IVPropertyMediator* mediator);
    CVGroupProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVGroupProperty(const CVGroupProperty& source);
    CVGroupProperty& operator=(const CVGroupProperty& source);

    // IVGroupProperty
    VResult GetGroupAttribute(VUInt32* attribute) override;
    VResult SetGroupState(VUInt32 state) override;
    VResult GetGroupState(VUInt32* state) override;
    ~CVGroupProperty() override = default;
    virtual VResult SetDirectGroupState(VUInt32 state);

    // IVPropertySerializer
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult SetDataSize(VUInt32 size) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult SetGroupAttribute(VUInt32 attribute);
    VResult SetPropertyDefaultData(grPropData data);
    VResult SetPropertyData(grPropData data);
    using Shell::SetPropertyData;

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID);
    VResult StoreRecord(bool notify);

    VUInt32 mAttribute = 0;
    VUInt32 mState = 0;
};

} // namespace Pelorin
