// The interfaces of the property API, each with its operations in slot
// order. Objects are counted: they go when Release reaches 0, never through
// a pointer to an interface.
#pragma once

#include "pelorinprops/Types.h"

namespace Pelorin {

// Declares the abstract classes through which host, plug-in and properties call each other.
// Counted objects are asked for further interfaces through QueryInterface, which compares IDs with
// kIID, and each typed interface extends IVProperty with access to its own kind of value. A change
// travels from a property to IVPropertyMediator::PropertyChanged, and the callbacks run there see
// the affected properties through a CModifiedPropIterator. Callers compiled against these classes
// reach a method by its slot, so inserting, removing or reordering virtual methods breaks them
// until they are rebuilt.
class IVPropertyMediator;

class IVUnknown {
public:
    // Success hands over an added reference that the caller must release. CVTypedProperty answers
    // a null `out` with kVInvalidArgumentPointerNULL and passes IDs it does not know to its inner
    // property.
    virtual VResult QueryInterface(const _VGUID& id, void** out) = 0;
    virtual VUInt32 AddRef() = 0;
    // The implementations here start their count at 1, so whoever creates an object already owns
    // one reference and balances it with one Release, without an AddRef first.
    virtual VUInt32 Release() = 0;

protected:
    // Being protected, it turns a delete through an interface pointer into a compile error; being
    // non-virtual, it takes no slot. Implementing classes declare their own virtual destructor
    // where they need one.
    ~IVUnknown() = default;
};

// A setting of a post-encode command.
class IVProperty : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVProperty;

    virtual VResult GetPropertyName(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult GetPropertyDescription(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult GetPropertyID(VUInt32* out) = 0;
    virtual VResult GetPropertyGroupID(VUInt32* out) = 0;
    virtual VResult GetPropertyDataType(VDataType* out) = 0;
    virtual VResult GetPropertyDefaultData(void* buffer, VUInt32* length) = 0;
    virtual VResult GetPropertyData(void* buffer, VUInt32* length) = 0;
    // The length need not fit the type. A typed property's getter that is 4 bytes wide reads a
    // stored block 05 01 as 05 01 00 00, and takes just the first four bytes of a 6-byte block.
    virtual VResult SetPropertyData(const void* data, VUInt32 length) = 0;
    virtual VResult GetPropertyFlags(VUInt32* out) = 0;
    virtual VResult GetCapabilities(VUInt32 selector, void* input, void* output, VUInt32* outputLength) = 0;
    // The caller owns the new object's first reference. A clone keeps the object ID, so the
    // mediator takes it for the same property when registering, but it has no mediator until
    // SetProperyMediator gives it one.
    virtual VResult CloneProperty(IVProperty** out) = 0;
    virtual VResult SetProperyMediator(IVPropertyMediator* mediator) = 0;
    // CVTypedProperty accepts a null `out` here and answers kVOK without writing, unlike its
    // QueryInterface and CloneProperty.
    virtual VResult GetObjectId(_VGUID* out) = 0;
    virtual VResult Reset() = 0;

protected:
    ~IVProperty() = default;
};

// The saved-text face of a property.
class IVPropertySerializer : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVPropertySerializer;

    // This getter and the next four repeat signatures of IVProperty, so one override in
    // CVTypedProperty fills both tables. The slots differ, though, and so do the two base pointers
    // inside one object: move between the interfaces with QueryInterface, never by reinterpreting
    // the pointer.
    virtual VResult GetPropertyName(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult GetPropertyID(VUInt32* out) = 0;
    virtual VResult GetPropertyGroupID(VUInt32* out) = 0;
    virtual VResult GetPropertyFlags(VUInt32* out) = 0;
    virtual VResult GetPropertyDataType(VDataType* out) = 0;
    virtual VResult GetDataSize(VUInt32* out) = 0;
    // For a ratio whose selected ID is the custom one, say 7, with 16 and 9 as its parts, the text
    // is "7#16#9"; any other selection saves the ID alone.
    virtual VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult SetPropertyName(const char* utf8Name) = 0;
    virtual VResult SetPropertyID(VUInt32 id) = 0;
    virtual VResult SetPropertyDataType(VDataType type) = 0;
    // The effect depends on the class. CVProperty resizes its block, so 4 bytes set to 6 gain two
    // zeros and set to 2 lose the last two, while the ratio and string properties ignore the call
    // and still answer kVOK.
    virtual VResult SetDataSize(VUInt32 length) = 0;
    virtual VResult SetPropertyFlag(VUInt32 flags) = 0;
    // The text is not const, so an implementation may write into it; pass a writable buffer, not a
    // literal.
    virtual VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) = 0;

protected:
    ~IVPropertySerializer() = default;
};

// The attribute word and window-string hook every property carries.
class IVPropertyAdvanced : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVPropertyAdvanced;

    virtual VResult SetAttribute(VUInt32 attribute) = 0;
    virtual VResult GetAttribute(VUInt32* out) const = 0;
    // There is no matching getter, and CVPropertyAdvanced has no field for the text: it is meant
    // for the registered callback, not for storage.
    virtual VResult SetWindowString(const VUnicode* text) = 0;

protected:
    ~IVPropertyAdvanced() = default;
};

// An ordered set of properties with a version text.
class IVPropertyVault : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVPropertyVault;

    virtual VResult GetPropertyInfoCount(VUInt32* count) const = 0;
    // Count and fetch are separate calls, so a vault changed between them can shift the indexes;
    // check the result of each fetch. The property received must be released.
    virtual VResult GetPropertyInfoByIndex(VUInt32 index, IVProperty** out) const = 0;
    virtual VResult GetPropertyInfoByID(VUInt32 id, IVProperty** out) const = 0;
    virtual VResult GetPropertyInfoByName(const VUnicode* name, IVProperty** out) const = 0;
    virtual VResult GetVersion(VUnicode* buffer, VUInt32* length) const = 0;

protected:
    ~IVPropertyVault() = default;
};

// Hears of every change of the properties it links.
class IVPropertyMediator : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVPropertyMediator;

    // Zero lets the change stand; any other answer makes the property restore its earlier data.
    virtual VResult PropertyChanged(IVProperty* before, IVProperty* after) = 0;
    // Several dependencies may share one property ID. Keep the handle, as it is the sole key
    // UnRegisterDependency accepts.
    virtual VResult RegisterDependency(VUInt32 propertyID, VPropDependencyCallback callback, void* context,
                                       VUInt32* handle) = 0;
    virtual VResult UnRegisterDependency(VUInt32 handle) = 0;
    virtual VResult RegisterProperty(IVProperty* property) = 0;
    virtual VResult UnRegisterProperty(IVProperty* property) = 0;
    // The mediator has a single place for this callback and its context, unlike the dependencies,
    // which are kept in a map.
    virtual VResult RegisterDependencyNotifyCallback(VPropNotifyCallback callback, void* context) = 0;

protected:
    ~IVPropertyMediator() = default;
};

// The modified-property list a change's callbacks see. Not counted: it
// lives for one change.
class CModifiedPropIterator {
public:
    virtual VResult GetFirstModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value) = 0;
    // Valid only after GetFirstModifiedProperty has placed the cursor; before that
    // CVModifiedPropIterator answers 0x400E0005.
    virtual VResult GetNextModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value) = 0;
    // Feeds the sequence alone. The indexed table of CVModifiedPropIterator is separate and is
    // filled by AddToListWithIndex.
    virtual VResult AddToList(IVProperty* first, IVProperty* second, VUInt32 value) = 0;

protected:
    ~CModifiedPropIterator() = default;
};

// A companion object a property may offer; no operations of its own.
class IVOptionalProperty : public IVUnknown {
public:
    static constexpr const _VGUID& kIID = IID_IVOptionalProperty;

protected:
    ~IVOptionalProperty() = default;
};

// The host's services by name (built with the post-encode host).
class IVServicesManager : public IVUnknown {
public:
    // The result is untyped, so the caller must cast it to the type that belongs to this name and
    // version.
    virtual VResult AcquireService(const char* name, VUInt32 version, void** service) = 0;
    virtual VResult ReleaseService(const char* name, VUInt32 version, void** service) = 0;
    virtual VResult SetServiceHook(VServiceHook hook) = 0;
    virtual VResult GetServiceHook(VServiceHook* out) = 0;

protected:
    ~IVServicesManager() = default;
};

class IVBoolProperty : public IVProperty {
public:
    // Hides the kIID inherited from IVProperty. Without it Interface::kIID in CVTypedProperty
    // would name the base, and a query for this interface would no longer match there.
    static constexpr const _VGUID& kIID = IID_IVBoolProperty;

    virtual VResult GetCurValue(unsigned char* out) const = 0;
    virtual VResult SetCurValue(unsigned char value) = 0;

protected:
    ~IVBoolProperty() = default;
};

class IVLongProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVLongProperty;

    // Range and value are unsigned: a caller passing -1 hands over 4294967295.
    virtual VResult GetMinRange(VUInt32* out) const = 0;
    virtual VResult GetMaxRange(VUInt32* out) const = 0;
    virtual VResult GetCurValue(VUInt32* out) const = 0;
    virtual VResult SetCurValue(VUInt32 value) = 0;

protected:
    ~IVLongProperty() = default;
};

class IVGroupProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVGroupProperty;

    // The attribute can only be read through this interface, while the state can also be set.
    virtual VResult GetGroupAttribute(VUInt32* attribute) = 0;
    virtual VResult SetGroupState(VUInt32 state) = 0;
    virtual VResult GetGroupState(VUInt32* state) = 0;

protected:
    ~IVGroupProperty() = default;
};

class IVCmdButtonProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVCmdButtonProperty;

    virtual VResult ButtonClicked(VButtonStatusCallback callback, void* context) = 0;
    virtual VResult GetButtonCaption(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult GetDescriptionText(VUnicode* buffer, VUInt32* length) = 0;

protected:
    ~IVCmdButtonProperty() = default;
};

// A choice among named entries, each with an ID (index or 64-bit ID mode).
class IVEnumProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVEnumProperty;

    virtual VResult GetEnumCount(VUInt32* count) = 0;
    // The index is a position in the list and the ID is the entry's own number; the two need not
    // agree, so do not pass one where the other is expected.
    virtual VResult GetEnumString(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id) = 0;
    virtual VResult GetCurSel(VUInt32* index) = 0;
    virtual VResult GetCurSelString(VUnicode* name, VUInt32* nameSize) = 0;
    virtual VResult SetCurSel(VUInt32 index) = 0;
    virtual VResult SetCurSelString(VUnicode* name) = 0;
    virtual VResult GetCurSelId(VUInt32* id) = 0;
    virtual VResult SetCurSelById(VUInt32 id) = 0;

protected:
    ~IVEnumProperty() = default;
};

// A choice among bare 32-bit values.
class IVEnumLongProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVEnumLongProperty;

    virtual VResult GetEnumCount(VUInt32* count) = 0;
    virtual VResult GetEnumLongValue(VUInt32 index, VUInt32* value) = 0;
    virtual VResult GetCurSelIndex(VUInt32* index) = 0;
    virtual VResult GetCurSelLongValue(VUInt32* value) = 0;
    virtual VResult SetCurSelIndex(VUInt32 index) = 0;
    // Selects by the value itself: with entries 10, 20 and 40, passing 40 means the entry at index
    // 2, whereas SetCurSelIndex would take 2.
    virtual VResult SetCurSelLongValue(VUInt32 value) = 0;

protected:
    ~IVEnumLongProperty() = default;
};

// A choice among named entries that carry one typed value each.
class IVExEnumProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVExEnumProperty;

    // Takes no index, so one type holds for the sub-data of the whole list. Ask for it before
    // reading the untyped buffers below.
    virtual VResult GetEnumSubDataDataType(VUInt32* type) = 0;
    virtual VResult GetCustomEnumID(VUInt32* id) = 0;
    virtual VResult GetNoSubDataEnumID(VUInt32* id) = 0;
    virtual VResult GetEnumCount(VUInt32* count) = 0;
    virtual VResult GetEnumStringAndSubData(VUInt32 index, VUnicode* name, VUInt32* nameSize, VUInt32* id,
                                            void* subData, VUInt32* subDataSize) = 0;
    virtual VResult GetCurSel(VUInt32* index) = 0;
    virtual VResult GetCurSelString(VUnicode* name, VUInt32* nameSize) = 0;
    virtual VResult GetCurSelSubData(void* data, VUInt32* size) = 0;
    virtual VResult GetCustomData(void* data, VUInt32* size) = 0;
    virtual VResult GetCurSelId(VUInt32* id) = 0;
    virtual VResult SetCurSel(VUInt32 index) = 0;
    virtual VResult SetCurSelString(VUnicode* name) = 0;
    virtual VResult SetCustomData(const void* data, VUInt32 size) = 0;
    virtual VResult SetCurSelById(VUInt32 id) = 0;

protected:
    ~IVExEnumProperty() = default;
};

class IVFloatProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVFloatProperty;

    // These getters are not const, unlike those of IVLongProperty. An override that adds const
    // would be a different function and leave the slot pure.
    virtual VResult GetMinRange(double* out) = 0;
    virtual VResult GetMaxRange(double* out) = 0;
    virtual VResult GetCurValue(double* out) = 0;
    virtual VResult SetCurValue(double value) = 0;
    virtual VResult GetSignificantDigitAfterPoint(VUInt32* out) = 0;

protected:
    ~IVFloatProperty() = default;
};

// A choice among named ratios; one entry may be the free custom ratio.
class IVRatioProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVRatioProperty;

    virtual VResult GetEnumCount(VUInt32* count) = 0;
    virtual VResult GetEnumString(VUInt32 index, VUnicode* buffer, VUInt32* length, VUInt32* id) = 0;
    virtual VResult GetCurSel(VUInt32* index) = 0;
    virtual VResult GetCurSelString(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult SetCurSel(VUInt32 index) = 0;
    virtual VResult SetCurSelString(VUnicode* text) = 0;
    virtual VResult GetCurSelId(VUInt32* id) = 0;
    virtual VResult SetCurSelById(VUInt32 id) = 0;
    // Check the denominator before dividing: CVRatioProperty starts with 1 and 0 and returns to
    // them on Reset.
    virtual VResult GetCustomRatio(VUInt32* numerator, VUInt32* denominator) = 0;
    virtual VResult SetCustomRatio(VUInt32 numerator, VUInt32 denominator) = 0;
    virtual VResult GetCustomEuumId(VUInt32* id) = 0;

protected:
    ~IVRatioProperty() = default;
};

class IVWStringProperty : public IVProperty {
public:
    static constexpr const _VGUID& kIID = IID_IVWStringProperty;

    virtual VResult GetCurString(VUnicode* buffer, VUInt32* length) = 0;
    virtual VResult SetCurString(const VUnicode* text) = 0;
    // Counted in bytes with the terminator, as the other string lengths are, so a limit of 8
    // leaves room for three UTF-16 units.
    virtual VResult GetMaxStringLength(VUInt32* length) = 0;

protected:
    ~IVWStringProperty() = default;
};

} // namespace Pelorin
