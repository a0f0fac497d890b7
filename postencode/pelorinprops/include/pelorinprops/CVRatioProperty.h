// A choice among named ratios; the entry whose ID is the custom enum ID
// carries a free numerator and denominator. The selection is a 4-byte
// index. Saved as "id", or "id#numerator#denominator" when the selected ID
// is the custom enum ID.
#pragma once

#include <vector>

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVRatioProperty : public CVTypedProperty<IVRatioProperty, CVRatioProperty> {
    using Shell = CVTypedProperty<IVRatioProperty, CVRatioProperty>;
    friend Shell;

public:
    CVRatioProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                    IVServicesManager* services, IVPropertyMediator* mediator);
    CVRatioProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                    IVServicesManager* services, IVPropertyMediator* mediator);
    CVRatioProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    // Entries with an empty text are not copied.
    CVRatioProperty(const CVRatioProperty& source);
    // Replaces this object's entries and the references it held, so the
    // copied selection names the source's entries.
    CVRatioProperty& operator=(const CVRatioProperty& source);

    // IVRatioProperty
    VResult GetEnumCount(VUInt32* count) override;
    VResult GetEnumString(VUInt32 index, VUnicode* buffer, VUInt32* length, VUInt32* id) override;
    VResult GetCurSel(VUInt32* index) override;
    VResult GetCurSelString(VUnicode* buffer, VUInt32* length) override;
    VResult SetCurSel(VUInt32 index) override;
    VResult SetCurSelString(VUnicode* text) override;
    VResult GetCurSelId(VUInt32* id) override;
    VResult SetCurSelById(VUInt32 id) override;
    VResult GetCustomRatio(VUInt32* numerator, VUInt32* denominator) override;
    VResult SetCustomRatio(VUInt32 numerator, VUInt32 denominator) override;
    VResult GetCustomEuumId(VUInt32* id) override;
    ~CVRatioProperty() override;

    // Resets the selection to the default index and the custom ratio to 1
    // and 0.
    VResult Reset() override;

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult AddEnumString(const char* text, VUInt32 id);
    VResult AddEnumString(const VUnicode* text, VUInt32 id);
    VResult RemoveAllEnumStrings();
    VResult ChangeCurSelString(const VUnicode* text);
    VResult SetDirectCurSel(VUInt32 index);
    VResult SetDirectCurSelById(VUInt32 id);
    VResult SetDirectCurSelString(VUnicode* text);
    VResult SetDirectCurSelString(const char* text);
    using Shell::SetPropertyData;
    VResult SetPropertyData(VUInt32 index);
    VResult SetPropertyDefaultData(VUInt32 index);
    VResult SetCustomEnumId(VUInt32 id);
    // Null removes it.
    VResult SetOptionalProperty(IVOptionalProperty* optional);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    struct Entry {
        VWString text;
        VUInt32 id;
    };

    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID);
    bool QueryOwnInterface(const _VGUID& id, void** out);
    void CopyFrom(const CVRatioProperty& source);
    VResult Select(VUInt32 index, bool notify);
    VResult SelectById(VUInt32 id, bool notify);
    VResult SelectByText(const VUnicode* text, bool notify);

    std::vector<Entry> mEntries;
    VUInt32 mNumerator = 1;
    VUInt32 mDenominator = 0;
    IVOptionalProperty* mOptional = nullptr;
    VUInt32 mCustomID = 0xFFFFFFFF;
};

} // namespace Pelorin
