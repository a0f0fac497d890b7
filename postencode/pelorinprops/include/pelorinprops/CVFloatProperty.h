// A floating-point setting: data type 8 stores a 4-byte single, 9 an 8-byte
// double (any other type stores and reads nothing). A closed range with a
// tolerance of the single-precision 1.0e-6 is in force only when both
// bounds are non-zero. Saved in fixed notation with the digits after the
// point (2 unless set).
#pragma once

#include "pelorinprops/CVTypedProperty.h"

namespace Pelorin {

class CVFloatProperty : public CVTypedProperty<IVFloatProperty, CVFloatProperty> {
    using Shell = CVTypedProperty<IVFloatProperty, CVFloatProperty>;
    friend Shell;

public:
    // The single-precision 1.0e-6, widened.
    static constexpr double kTolerance = static_cast<double>(1.0e-6f);

    CVFloatProperty(const char* name, const char* description, VUInt32 groupID, VUInt32 propertyID, VDataType type,
                    double defaultValue, double value, double minimum, double maximum, IVServicesManager* services,
                    IVPropertyMediator* mediator);
    CVFloatProperty(const VUnicode* name, const VUnicode* description, VUInt32 groupID, VUInt32 propertyID,
                    VDataType type, double defaultValue, double value, double minimum, double maximum,
                    IVServicesManager* services, IVPropertyMediator* mediator);
    // Bounds the largest finite doubles; data type 0 until set through the
    // serializer face.
    CVFloatProperty(IVServicesManager* services, IVPropertyMediator* mediator);
    CVFloatProperty(const CVFloatProperty& source);
    CVFloatProperty& operator=(const CVFloatProperty& source);

    // IVFloatProperty
    VResult GetMinRange(double* out) override;
    VResult GetMaxRange(double* out) override;
    // Nothing stored leaves `*out` as it was; a stored block of another
    // length than the type's width answers 0x400E0002 and writes nothing.
    VResult GetCurValue(double* out) override;
    // Tolerant and clamping, notifying.
    VResult SetCurValue(double value) override;
    VResult GetSignificantDigitAfterPoint(VUInt32* out) override;
    ~CVFloatProperty() override = default;
    virtual VResult SetSignificantDigitAfterPoint(VUInt32 digits);

    VResult SetPropertyData(const void* data, VUInt32 length) override;

    // IVPropertySerializer
    VResult SetDataSize(VUInt32) override { return kVOK; }
    VResult GetPropertyDataToSave(VUnicode* buffer, VUInt32* length) override;
    VResult LoadDirectDataFromPreset(VUnicode* text, VUInt32 length) override;

    VResult SetPropertyDefaultData(double value);
    // Strict (always checks the bounds, no tolerance), notifying.
    VResult SetPropertyData(double value);
    // Strict when the range is in force, silent.
    VResult SetDirectCurValue(double value);
    // Stores both bounds unchecked, then moves the value into them silently.
    VResult SetRange(double minimum, double maximum);

    using Shell::SetPropertyDesc;
    using Shell::SetPropertyGroupID;
    using Shell::SetPropertyName;

private:
    template <class Text>
    void Construct(const Text* name, const Text* description, VUInt32 groupID, VUInt32 propertyID, VDataType type,
                   double defaultValue, double value);
    bool RangeActive() const { return mMinimum != 0.0 && mMaximum != 0.0; }
    VResult Store(double value, bool notify);

    double mMinimum = 0.0;
    double mMaximum = 0.0;
    VUInt32 mDigits = 2;
};

} // namespace Pelorin
