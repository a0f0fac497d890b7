// A choice among named entries, each with a numeric ID. Sub data type 28
// selects ID mode, where the stored selection is the selected entry's
// 64-bit ID (8 bytes); every other sub data type selects index mode, where
// it is a 32-bit index (4 bytes). The operations ending in 64 serve ID
// mode. The 32-bit readers (GetCurSel, GetCurSelId, ChangeCurSelString)
// read only the first 4 stored bytes, so in ID mode they see the low 32
// bits of the ID. Saved as the selected ID in decimal.
#pragma once

#include <memory>
#include <vector>

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVEnumProperty : public CVTypedProperty<IVEnumProperty, CVEnumProperty> {
    using Shell = CVTypedProperty<IVEnumProperty, CVEnumProperty>;
    friend Shell;

public:
    CVEnumProperty(IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType);
    CVEnumProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                   IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType);
    CVEnumProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                   IVServicesManager* services, IVPropertyMediator* mediator, VDataType subType);
    CVEnumProperty(const CVEnumProperty& source);
    // Replaces this object's entries, inner property, services manager and
    // companion by copies of the source's.
    CVEnumProperty& operator=(const CVEnumProperty& source);

    // IVEnumProperty
    VResult GetEnumCount(VUInt32* count) override;
    VResult GetEnumString(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id) override;
    VResult GetCurSel(VUInt32* index) override;
    VResult GetCurSelString(VUnicode* name, VUInt32* nameSize) override;
    VResult SetCurSel(VUInt32 index) override;
    VResult SetCurSelString(VUnicode* name) override;
    VResult GetCurSelId(VUInt32* id) override;
    VResult SetCurSelById(VUInt32 id) override;
    ~CVEnumProperty() override;
    virtual VResult GetEnumString64(VUInt32 index, VUnicode* name, VUInt32* nameSize, VInt64* id);

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* text, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult AddEnumString(const char* name, VUInt32 id);
    VResult AddEnumString(const VUnicode* name, VUInt32 id);
    VResult AddEnumString64(const char* name, VInt64 id);
    VResult AddEnumString64(const VUnicode* name, VInt64 id);
    VResult RemoveAllEnumStrings();
    VResult GetCurSel64(VInt64* value);
    VResult SetCurSel64(VInt64 value);
    VResult SetDirectCurSel(VUInt32 index);
    VResult SetDirectCurSel64(VInt64 value);
    VResult SetDirectCurSelString(const char* name);
    VResult SetDirectCurSelString(VUnicode* name);
    VResult ChangeCurSelString(const VUnicode* name);
    VResult GetCurSelId64(VInt64* id);
    VResult SetCurSelById64(VInt64 id);
    VResult SetDirectCurSelById(VUInt32 id);
    VResult SetDirectCurSelById64(VInt64 id);
    using Shell::SetPropertyData;
    VResult SetPropertyData(VUInt32 value);
    VResult SetPropertyData64(VInt64 value);
    VResult SetPropertyDefaultData(VUInt32 value);
    VResult SetPropertyDefaultData64(VInt64 value);
    void SetPropertySubDataType(VDataType type);
    void GetPropertySubDataType(VDataType* type);
    // Null removes it.
    VResult SetOptionalProperty(IVOptionalProperty* companion);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    struct Entry {
        VWString name;
        VInt64 id;
    };

    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID);
    bool QueryOwnInterface(const _VGUID& id, void** out);
    bool IdMode() const { return mSubType == kVDataEnumID64; }
    VResult Append(VWString name, VInt64 id);
    VResult Store(const void* data, VUInt32 length, bool notify);
    VResult SelectIndex(VUInt32 index, bool notify);
    VResult SelectIndex64(VInt64 value, bool notify);
    VResult SelectByName(const VUnicode* name, bool notify);
    VResult SelectById64(VInt64 id, bool notify);
    void CopyEntriesFrom(const CVEnumProperty& source);

    std::vector<Entry> mEntries;
    VDataType mSubType = kVDataBool;
    IVOptionalProperty* mOptional = nullptr;
};

} // namespace Pelorin
