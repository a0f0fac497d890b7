// A choice among bare 32-bit values; the selection is a 4-byte index into
// them. Saved as the selected value in signed 32-bit decimal.
#pragma once

#include <vector>

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVEnumLongProperty : public CVTypedProperty<IVEnumLongProperty, CVEnumLongProperty> {
    using Shell = CVTypedProperty<IVEnumLongProperty, CVEnumLongProperty>;
    friend Shell;

public:
    CVEnumLongProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVEnumLongProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                       IVServicesManager* services, IVPropertyMediator* mediator);
    CVEnumLongProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                       IVServicesManager* services, IVPropertyMediator* mediator);
    CVEnumLongProperty(const CVEnumLongProperty& source);
    // Replaces this object's values, inner property and services manager.
    CVEnumLongProperty& operator=(const CVEnumLongProperty& source);

    // IVEnumLongProperty
    VResult GetEnumCount(VUInt32* count) override;
    VResult GetEnumLongValue(VUInt32 index, VUInt32* value) override;
    VResult GetCurSelIndex(VUInt32* index) override;
    // A stored index beyond the values answers 0x400E0002.
    VResult GetCurSelLongValue(VUInt32* value) override;
    VResult SetCurSelIndex(VUInt32 index) override;
    VResult SetCurSelLongValue(VUInt32 value) override;
    ~CVEnumLongProperty() override = default;

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* text, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult AddEnumLongValue(VUInt32 value);
    VResult RemoveAllEnumValuess();
    VResult SetDirectCurSelIndex(VUInt32 index);
    VResult SetDirectCurSelLongValue(VUInt32 value);
    using Shell::SetPropertyData;
    VResult SetPropertyData(VUInt32 value);
    VResult SetPropertyDefaultData(VUInt32 value);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID);
    VResult SelectIndex(VUInt32 index, bool notify);
    VResult SelectValue(VUInt32 value, bool notify);

    std::vector<VUInt32> mValues;
};

} // namespace Pelorin
