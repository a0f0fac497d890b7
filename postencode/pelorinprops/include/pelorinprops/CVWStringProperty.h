// A UTF-16 text setting, stored with its terminating zero. Lengths are in
// bytes including the terminator; the saved form is the text itself.
#pragma once

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

// Keeps a UTF-16 text as the byte block of an inner CVProperty, while the shell CVTypedProperty
// supplies naming, counting, cloning and interface queries. The class adds typed access to the
// text and the three serializer operations the shell leaves pure: SetDataSize,
// GetPropertyDataToSave and LoadDirectDataFromPreset. Because the terminator counts, the text
// "abc" takes 8 bytes. SetDataSize answers success and changes nothing, so the block cannot be
// resized through it.
class CVWStringProperty : public CVTypedProperty<IVWStringProperty, CVWStringProperty> {
    using Shell = CVTypedProperty<IVWStringProperty, CVWStringProperty>;
    friend Shell;

public:
    CVWStringProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID,
                      const VUnicode* defaultText, const VUnicode* text, IVServicesManager* services,
                      IVPropertyMediator* mediator);
    CVWStringProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                      const VUnicode* defaultText, const VUnicode* text, IVServicesManager* services,
                      IVPropertyMediator* mediator);
    CVWStringProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    // The shell's CloneProperty builds its result with this constructor, so state added to the
    // class, as mMaxLength is, must be carried over here too.
    CVWStringProperty(const CVWStringProperty& source);
    CVWStringProperty& operator=(const CVWStringProperty& source);

    // IVWStringProperty
    VResult GetCurString(VUnicode* buffer, VUInt32* length) override;
    VResult SetCurString(const VUnicode* text) override;
    VResult GetMaxStringLength(VUInt32* length) override;
    ~CVWStringProperty() override = default;
    virtual VResult SetDirectCurString(VUnicode* text);

    VResult SetPropertyData(const void* data, VUInt32 length) override;

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult SetPropertyDefaultData(const VUnicode* text);
    // A lone text pointer selects this overload; a pointer with a length goes to the raw-byte
    // override instead.
    VResult SetPropertyData(const VUnicode* text);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID,
                   const VUnicode* defaultText, const VUnicode* text);

    VUInt32 mMaxLength = 0;
};

} // namespace Pelorin
