// The exporter parameter model: a tree of typed parameters in containers,
// with the factories that build it. Declared here, implemented by the
// exporter host; operations keep the slot order their callers number.
#pragma once

#include <cstdint>
#include <vector>

#include "Kvx/Catalogue.h"
#include "Kvx/ParamValue.h"
#include "QDR/InterfaceRef.h"
#include "qelcore/String.h"

namespace Kvx {

// Needed early because a parameter returns its child container while the container in turn lists
// parameters.
class IExporterParamContainer;

// The reading side of one parameter; changes go through IExporterParamEditor. The type, the value
// type and the instance ID have no setter there. New operations must not be inserted between
// existing ones, since that would shift the number of each one after them.
class IExporterParam : public QDR::QDRUnknown {
public:
    // A static member takes no slot, so the numbering below is unaffected.
    static constexpr QDR::IID kIID = kIID_IExporterParam;

    // The values are written out so that a new entry cannot renumber the others. They start at 1,
    // which leaves 0 matching no type.
    enum ParamType : int32_t {
        Type_bool = 1,
        Type_int = 2,
        Type_float = 3,
        Type_ticksRate = 4,
        Type_ticksTime = 5,
        Type_string = 6,
        Type_button = 7,
        Type_group = 8,
        Type_arbitrary = 9,
        Type_multiGroup = 10,
        Type_point = 11,
        Type_undefined = 12,
    };

    virtual int32_t GetType() = 0;                                                    // 4
    virtual int32_t GetValueType() = 0;                                               // 5
    virtual zereviz::UTF16String GetName() = 0;                                       // 6
    virtual zereviz::UTF16String GetIdentifier() = 0;                                 // 7
    // The answer is written into an object the caller supplies, so a single slot can serve
    // different kinds of value.
    virtual void GetValue(ParamValueBase* outValue) = 0;                              // 8
    virtual void GetMinMax(ParamValueBase* outMin, ParamValueBase* outMax) = 0;       // 9
    virtual bool IsSlider() = 0;                                                      // 10
    // An override has to repeat this spelling; a differently spelled one would be a new function
    // and leave this slot pure virtual.
    virtual bool IsIndependant() = 0;                                                 // 11
    virtual bool IsParamPairGroup() = 0;                                              // 12
    virtual bool IsFilePathString() = 0;                                              // 13
    virtual bool IsOptionalParam() = 0;                                               // 14
    // Kept apart from IsOptionalParam, and the editor likewise has a setter for each, so setting
    // one does not imply the other.
    virtual bool IsOptionalParamEnabled() = 0;                                        // 15
    virtual bool GetDontSerializeValue() = 0;                                         // 16
    virtual zereviz::UTF16String GetDescription() = 0;                                // 17
    virtual bool IsMultiLine() = 0;                                                   // 18
    virtual bool IsPassword() = 0;                                                    // 19
    virtual bool IsDisabled() = 0;                                                    // 20
    virtual bool IsHidden() = 0;                                                      // 21
    // The way down the tree: a parameter leads to a container, whose GetParams leads to the next
    // parameters. GetParentParam leads back up directly to a parameter, not to a container.
    virtual QDR::InterfaceRef<IExporterParamContainer> GetChildParams() = 0;          // 22
    virtual uint32_t GetOrdinalValue() = 0;                                           // 23
    virtual bool HasChildParams() = 0;                                                // 24
    virtual QDR::InterfaceRef<IExporterParam> GetParentParam() = 0;                   // 25
    virtual int32_t GetInstanceID() = 0;                                              // 26
    // The constrained values are addressed by ordinal: this call gives an entry's name,
    // GetConstrainedValue its value, and the call between them goes from a value back to its
    // ordinal.
    virtual zereviz::UTF16String GetConstrainedValueName(uint32_t ordinal) = 0;       // 27
    virtual uint32_t GetConstrianedValueOrdinal(ParamValueBase* inValue) = 0;         // 28
    virtual void GetConstrainedValue(uint32_t ordinal, ParamValueBase* outValue) = 0; // 29
    virtual bool HasConstrainedValues() = 0;                                          // 30
    virtual bool IsConstrainedListOptional() = 0;                                     // 31
    // The count has 64 bits but ordinals have 32, so a loop over the entries must convert its
    // index.
    virtual uint64_t GetConstrainedValueCount() = 0;                                  // 32
    // Returned by value, so editing the result leaves the parameter alone until the bytes go back
    // through SetArbData.
    virtual std::vector<uint8_t> GetArbData() = 0;                                    // 33
    virtual zereviz::UTF16String GetAuxValue() = 0;                                   // 34
    virtual zereviz::UTF16String GetAuxType() = 0;                                    // 35
    virtual uint32_t GetTargetID() = 0;                                               // 36
    virtual uint32_t GetTargetBitrate() = 0;                                          // 37
    // The copy comes back through `out`, and the caller names both its parent and its container,
    // unlike the container's Clone, where the parent may be left out.
    virtual int32_t Clone(QDR::InterfaceRef<IExporterParam>& out, QDR::InterfaceRef<IExporterParam> parent,
                          QDR::InterfaceRef<IExporterParamContainer> container) = 0; // 38
    // Returns the reference directly, while the container and the factories fill an `out`
    // argument. The two forms are called differently at the binary level, so one cannot replace
    // the other in a slot.
    virtual QDR::InterfaceRef<IExporterParam> GetSelfReference() = 0;                // 39
};

// The writing side of a parameter. Its numbers do not line up with the reading side: the value is
// read through slot 8 but set through slot 4.
class IExporterParamEditor : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterParamEditor;

    virtual void SetValue(ParamValueBase* inValue) = 0;                                                  // 4
    virtual void SetOrdinalValue(uint32_t ordinal) = 0;                                                  // 5
    virtual void SetName(const zereviz::UTF16String& name) = 0;                                          // 6
    virtual void SetIdentifier(const zereviz::UTF16String& identifier) = 0;                              // 7
    // Both limits travel in one call, so changing one of them means passing the other again.
    virtual void SetMinMax(ParamValueBase* inMin, ParamValueBase* inMax) = 0;                            // 8
    virtual void SetIsSlider(bool) = 0;                                                                  // 9
    virtual void SetIsIndependant(bool) = 0;                                                             // 10
    virtual void SetIsParamPairGroup(bool) = 0;                                                          // 11
    virtual void SetIsFilePathString(bool) = 0;                                                          // 12
    virtual void SetIsOptionalParam(bool) = 0;                                                           // 13
    virtual void SetIsOptionalParamEnabled(bool) = 0;                                                    // 14
    virtual void SetDontSerializeValue(bool) = 0;                                                        // 15
    virtual void SetDescription(const zereviz::UTF16String& description) = 0;                            // 16
    virtual void SetIsMultiLine(bool) = 0;                                                               // 17
    virtual void SetIsPassword(bool) = 0;                                                                // 18
    virtual void SetIsDisabled(bool) = 0;                                                                // 19
    virtual void SetIsHidden(bool) = 0;                                                                  // 20
    virtual void SetConstrainedListIsOptional(bool) = 0;                                                 // 21
    // No operation removes or replaces a single pair, so changing an entry means clearing the list
    // and adding the pairs again.
    virtual void ClearConstrainedValues() = 0;                                                           // 22
    virtual void AddConstrainedValuePair(ParamValueBase* inValue, const zereviz::UTF16String& name) = 0; // 23
    // This links downwards and SetParentParam upwards. They are separate calls, and nothing in the
    // interface promises that one performs the other.
    virtual void SetChildParams(QDR::InterfaceRef<IExporterParamContainer> children) = 0;                // 24
    virtual void SetArbData(std::vector<uint8_t> data) = 0;                                              // 25
    virtual void SetAuxValue(const zereviz::UTF16String& value) = 0;                                     // 26
    virtual void SetAuxType(const zereviz::UTF16String& type) = 0;                                       // 27
    virtual void SetTargetID(uint32_t id) = 0;                                                           // 28
    virtual void SetTargetBitrate(uint32_t bitrate) = 0;                                                 // 29
    virtual void SetParentParam(QDR::InterfaceRef<IExporterParam> parent) = 0;                           // 30
};

// One level of the parameter tree. Groups nest because a parameter in the list can have a
// container of its own.
class IExporterParamContainer : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterParamContainer;
    using ParamList = std::vector<QDR::InterfaceRef<IExporterParam>>;

    virtual void Clear() = 0;                 // 4
    virtual uint64_t GetParamCount() = 0;     // 5
    // Hands out a reference, not a copy. Take a copy before adding or removing parameters during a
    // walk, as a change to the underlying vector can invalidate iterators into it.
    virtual const ParamList& GetParams() = 0; // 6
    // The result arrives through `out`, as there is no return value. RemoveParam takes the same
    // kind of key but has no recursive switch.
    virtual void FindParam(QDR::InterfaceRef<IExporterParam>& out, const zereviz::UTF16String& identifier,
                           bool recursive) = 0;                           // 7
    virtual void AddParam(QDR::InterfaceRef<IExporterParam> param) = 0;   // 8
    virtual void RemoveParam(const zereviz::UTF16String& identifier) = 0; // 9
    // A default argument on a virtual function comes from the static type of the call, so an
    // override should not declare a different one.
    virtual int32_t Clone(QDR::InterfaceRef<IExporterParamContainer>& out,
                          QDR::InterfaceRef<IExporterParam> parent = {}) = 0;              // 10
    virtual void SetContainedParamsVersion(uint32_t version) = 0;                          // 11
    virtual uint32_t GetContainedParamsVersion() = 0;                                      // 12
    virtual void GetMultiGroup(QDR::InterfaceRef<IExporterParam>& out, int32_t index) = 0; // 13
    virtual void GetSelfReference(QDR::InterfaceRef<IExporterParamContainer>& out) = 0;    // 14
};

class IExporterParamContainerFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterParamContainerFactory;
    virtual void CreateContainer(QDR::InterfaceRef<IExporterParamContainer>& out) = 0;         // 4
    virtual void GetSelfReference(QDR::InterfaceRef<IExporterParamContainerFactory>& out) = 0; // 5
};

class IExporterParamFactory : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IExporterParamFactory;
    // The type is unsigned here while ParamType is signed; its values 1 to 12 convert without
    // change.
    virtual void CreateParam(QDR::InterfaceRef<IExporterParam>& out, uint32_t inType,
                             QDR::InterfaceRef<IExporterParam> inParentContainerParam) = 0; // 4
    virtual void FindOrCreateGroup(QDR::InterfaceRef<IExporterParam>& out,
                                   QDR::InterfaceRef<IExporterParam> inParentContainerParam,
                                   zereviz::UTF16String identifier) = 0; // 5
    // Takes the parent container itself, where FindOrCreateGroup takes the parameter that stands
    // above the group.
    virtual void FindOrCreateMultiGroup(QDR::InterfaceRef<IExporterParam>& out,
                                        QDR::InterfaceRef<IExporterParamContainer> inParentContainer,
                                        zereviz::UTF16String identifier) = 0;         // 6
    virtual void GetSelfReference(QDR::InterfaceRef<IExporterParamFactory>& out) = 0; // 7
};

} // namespace Kvx
