// A choice among named entries that each carry one value of the sub data
// type. The entry whose ID is the custom enum ID is the custom entry: its
// value can be replaced later. The selection is a record of fixed fields,
// little-endian, stored as the current data:
//   record size (24 + value size), sub data type, value size, custom enum
//   ID, selected ID, selected index (-1: none) — six 32-bit integers —
//   then the value (1, 2, 4 or 8 bytes by the sub data type).
// Saved as the record bytes in hexadecimal.
#pragma once

#include <vector>

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVExEnumProperty : public CVTypedProperty<IVExEnumProperty, CVExEnumProperty> {
    using Shell = CVTypedProperty<IVExEnumProperty, CVExEnumProperty>;
    friend Shell;

public:
    CVExEnumProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVExEnumProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                     VUInt32 customEnumID, VUInt32 subDataType, IVServicesManager* services,
                     IVPropertyMediator* mediator);
    CVExEnumProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                     VUInt32 customEnumID, VUInt32 subDataType, IVServicesManager* services,
                     IVPropertyMediator* mediator);
    CVExEnumProperty(const CVExEnumProperty& source);
    // Replaces this object's entries, inner property and services manager.
    CVExEnumProperty& operator=(const CVExEnumProperty& source);

    // IVExEnumProperty
    VResult GetEnumSubDataDataType(VUInt32* type) override;
    VResult GetCustomEnumID(VUInt32* id) override;
    VResult GetNoSubDataEnumID(VUInt32* id) override;
    VResult GetEnumCount(VUInt32* count) override;
    VResult GetEnumStringAndSubData(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id, void* subData,
                                    VUInt32* subDataSize) override;
    VResult GetCurSel(VUInt32* index) override;
    VResult GetCurSelString(VUnicode* name, VUInt32* nameSize) override;
    // Copies what the selected entry holds, up to the value size, and
    // zeroes the rest; no valid selection answers 0x400E0005.
    VResult GetCurSelSubData(void* data, VUInt32* size) override;
    VResult GetCustomData(void* data, VUInt32* size) override;
    VResult GetCurSelId(VUInt32* id) override;
    // Without a record: 0x400E0005, nothing stored.
    VResult SetCurSel(VUInt32 index) override;
    VResult SetCurSelString(VUnicode* name) override;
    VResult SetCustomData(const void* data, VUInt32 size) override;
    VResult SetCurSelById(VUInt32 id) override;
    ~CVExEnumProperty() override = default;
    virtual VResult SetDirectCustomData(const void* data, VUInt32 size);

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* text, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult AddEnumStringAndSubData(const char* name, VUInt32 id, unsigned char* subData, VUInt32 subDataSize);
    VResult AddEnumStringAndSubData(const VUnicode* name, VUInt32 id, unsigned char* subData, VUInt32 subDataSize);
    VResult RemoveAllEnumStrings();
    VResult SetDirectCurSel(VUInt32 index);
    VResult SetDirectCurSelById(VUInt32 id);
    VResult SetDirectCurSelString(const char* name);
    using Shell::SetPropertyData;
    VResult SetPropertyDefaultData(VUInt32 value);
    VResult SetPropertyFlagBit(VUInt32 bits);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

    // Bytes of one value of a sub data type; 0 for a type outside the table.
    static VUInt32 ValueSize(VUInt32 subDataType);

private:
    struct Entry {
        VWString name;
        VUInt32 id;
        VByteVector subData;
    };
    struct Record {
        VInt32 size = 0;
        VInt32 subType = 0;
        VInt32 valueSize = 0;
        VInt32 customID = 0;
        VInt32 selectedID = 0;
        VInt32 selectedIndex = -1;
        std::uint8_t value[8] = {};
    };

    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID);
    VResult AddEntry(VWString name, VUInt32 id, const unsigned char* subData, VUInt32 subDataSize);
    Record NewRecord() const;
    // 0 with `record` filled; kVPropertyNotFound when nothing is stored;
    // kVPropertyInvalidDataSize when the stored bytes are not one record.
    VResult ReadRecord(Record& record) const;
    VResult WriteRecord(const Record& record, bool notify);
    VResult Select(VUInt32 index, bool notify);
    VResult FindByName(const VUnicode* name, VUInt32* index) const;
    VResult SetCustom(const void* data, VUInt32 size, bool direct);
    const Entry* CustomEntry() const;
    static void CopyValue(const Entry& entry, void* out, VUInt32 valueSize);

    std::vector<Entry> mEntries;
    VUInt32 mCustomID = 0;
    VUInt32 mSubType = kVDataFloat;
    VUInt32 mNoSubDataID = 0;
};

} // namespace Pelorin
