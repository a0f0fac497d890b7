// The six typed exporter parameters: one template, instantiated for bool,
// int, double, 64-bit int, wide string and point.
#include <type_traits>

#include "BE/Serialization.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/CallbackInstanceID.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"
#include "writerhost/ExporterParamContainer.h"
#include "writerhost/ExporterParams.h"

namespace Zq {
namespace {

using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using Kvx::ParamValue;
using Kvx::ParamValueBase;
using QDR::InterfaceRef;
using zereviz::UTF16String;

constexpr char kSource[] = "ExporterParam";

void Contract(bool ok, const char* condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, kSource, line);
}

// Keys of the stored record, in writing order.
const BE::Key kParamType{"ParamType"};
const BE::Key kParamDontSerializeValue{"ParamDontSerializeValue"};
const BE::Key kParamValue{"ParamValue"};
const BE::Key kParamOrdinalValue{"ParamOrdinalValue"};
const BE::Key kParamIsSlider{"ParamIsSlider"};
const BE::Key kParamIsIndependant{"ParamIsIndependant"};
const BE::Key kParamIsDisabled{"ParamIsDisabled"};
const BE::Key kParamIsHidden{"ParamIsHidden"};
const BE::Key kParamIsMultiLine{"ParamIsMultiLine"};
const BE::Key kParamIsPassword{"ParamIsPassword"};
const BE::Key kParamConstrainedListIsOptional{"ParamConstrainedListIsOptional"};
const BE::Key kParamName{"ParamName"};
const BE::Key kParamTargetID{"ParamTargetID"};
const BE::Key kParamTargetBitrate{"ParamTargetBitrate"};
const BE::Key kParamIdentifier{"ParamIdentifier"};
const BE::Key kParamAuxValue{"ParamAuxValue"};
const BE::Key kParamAuxType{"ParamAuxType"};
const BE::Key kParamArbData{"ParamArbData"};
const BE::Key kIsParamPairGroup{"IsParamPairGroup"};
const BE::Key kIsOptionalParam{"IsOptionalParam"};
const BE::Key kIsOptionalParamEnabled{"IsOptionalParamEnabled"};
const BE::Key kIsFilePathString{"IsFilePathString"};
const BE::Key kExporterChildParams{"ExporterChildParams"};

template <class T>
struct ParamClass;
template <>
struct ParamClass<bool> {
    static constexpr QDR::CLSID kClassID = kExporterParamBoolClassID;
    static constexpr const char* kIdentifier = "ParamClassID<bool>()";
    static constexpr const char* kName = "ExporterParam<bool>";
};
template <>
struct ParamClass<int32_t> {
    static constexpr QDR::CLSID kClassID = kExporterParamIntClassID;
    static constexpr const char* kIdentifier = "ParamClassID<int>()";
    static constexpr const char* kName = "ExporterParam<int>";
};
template <>
struct ParamClass<double> {
    static constexpr QDR::CLSID kClassID = kExporterParamDoubleClassID;
    static constexpr const char* kIdentifier = "ParamClassID<double>()";
    static constexpr const char* kName = "ExporterParam<double>";
};
template <>
struct ParamClass<int64_t> {
    static constexpr QDR::CLSID kClassID = kExporterParamInt64ClassID;
    static constexpr const char* kIdentifier = "ParamClassID<__int64>()";
    static constexpr const char* kName = "ExporterParam<__int64>";
};
template <>
struct ParamClass<UTF16String> {
    static constexpr QDR::CLSID kClassID = kExporterParamStringClassID;
    static constexpr const char* kIdentifier = "ParamClassID<UTF16String>()";
    static constexpr const char* kName = "ExporterParam<UTF16String>";
};
template <>
struct ParamClass<ParamPoint> {
    static constexpr QDR::CLSID kClassID = kExporterParamPointClassID;
    static constexpr const char* kIdentifier = "ParamClassID<QDR::ParamPoint<CPoint>>()";
    static constexpr const char* kName = "ExporterParam<QDR::ParamPoint<CPoint>>";
};

// The value type code reported for a parameter type.
int32_t ValueTypeForParamType(int32_t type)
{
    switch (type) {
    case IExporterParam::Type_int: return Kvx::kValueType_Int;
    case IExporterParam::Type_float: return Kvx::kValueType_Double;
    case IExporterParam::Type_ticksRate:
    case IExporterParam::Type_ticksTime: return Kvx::kValueType_Int64;
    case IExporterParam::Type_string: return Kvx::kValueType_String;
    case IExporterParam::Type_point: return Kvx::kValueType_Point;
    default: return Kvx::kValueType_Bool;
    }
}

template <class T>
class ExporterParam final
    : public QDR::ObjectImpl<ExporterParam<T>, IExporterParam, Kvx::IExporterParamEditor, IExporterParamPrivate,
                             QDR::IWeakReferenceCapable, BE::ISerializeable> {
    using Typed = ParamValue<T>;

    struct Entry {
        T value;
        UTF16String name;
    };

public:
    ExporterParam() : mValue(), mMin(), mMax() {}

    ~ExporterParam() override
    {
        if (mInstanceID != 0) {
            RemoveIDFromInstanceIDMap(mInstanceID);
            mInstanceID = 0;
        }
    }

    // ---- Kvx::IExporterParam ----
    int32_t GetType() override { return mType; }
    int32_t GetValueType() override { return ValueTypeForParamType(mType); }
    UTF16String GetName() override { return mName; }
    UTF16String GetIdentifier() override { return mIdentifier; }

    void GetValue(ParamValueBase* outValue) override
    {
        Contract(outValue != nullptr, "outValue != NULL", __LINE__);
        Contract(outValue != nullptr, "valuePtr != NULL", __LINE__);
        if (Typed* typed = Checked(outValue, "dynamic_cast<TypedParamValue*>(outValue) != NULL", __LINE__,
                                   "Zq::ExporterParam::GetValue"))
            typed->SetValue(mValue);
    }

    void GetMinMax(ParamValueBase* outMin, ParamValueBase* outMax) override
    {
        Contract(outMin != nullptr, "outMin != NULL", __LINE__);
        Contract(outMax != nullptr, "outMax != NULL", __LINE__);
        Contract(outMin != nullptr, "minPtr != NULL", __LINE__);
        if (Typed* typed = Checked(outMin, "dynamic_cast<TypedParamValue*>(outMin) != NULL", __LINE__,
                                   "Zq::ExporterParam::GetMinMax"))
            typed->SetValue(mMin);
        Contract(outMax != nullptr, "maxPtr != NULL", __LINE__);
        if (Typed* typed = Checked(outMax, "dynamic_cast<TypedParamValue*>(outMax) != NULL", __LINE__,
                                   "Zq::ExporterParam::GetMinMax"))
            typed->SetValue(mMax);
    }

    bool IsSlider() override { return mIsSlider; }
    bool IsIndependant() override { return mIsIndependant; }
    bool IsParamPairGroup() override { return mIsParamPairGroup; }
    bool IsFilePathString() override { return mIsFilePathString; }
    bool IsOptionalParam() override { return mIsOptionalParam; }
    bool IsOptionalParamEnabled() override { return mIsOptionalParamEnabled; }
    bool GetDontSerializeValue() override { return mDontSerializeValue; }
    UTF16String GetDescription() override { return mDescription; }
    bool IsMultiLine() override { return mIsMultiLine; }
    bool IsPassword() override { return mIsPassword; }
    bool IsDisabled() override { return mIsDisabled; }
    bool IsHidden() override { return mIsHidden; }
    InterfaceRef<IExporterParamContainer> GetChildParams() override { return mChildParams; }
    uint32_t GetOrdinalValue() override { return mOrdinalValue; }
    bool HasChildParams() override { return mChildParams && uint32_t(mChildParams->GetParamCount()) != 0; }

    InterfaceRef<IExporterParam> GetParentParam() override
    {
        if (mParentInstanceID == 0)
            return {};
        return QDR::QueryInterfaceRef<IExporterParam>(GetRefFromCallbackInstanceID(mParentInstanceID));
    }

    int32_t GetInstanceID() override
    {
        if (mInstanceID == 0)
            mInstanceID = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(this->PrimaryUnknown()));
        return mInstanceID;
    }

    UTF16String GetConstrainedValueName(uint32_t ordinal) override
    {
        Contract(ordinal < mConstrainedValueList.size(), "inOrdinal < mConstrainedValueList.size()", __LINE__);
        return mConstrainedValueList[ordinal].name;
    }

    uint32_t GetConstrianedValueOrdinal(ParamValueBase* inValue) override
    {
        if (mConstrainedValueList.empty())
            return 0xFFFFFFFFu;
        for (size_t i = 0; i < mConstrainedValueList.size(); ++i) {
            Contract(inValue != nullptr, "valuePtr != NULL", __LINE__);
            Typed* typed = Checked(inValue, "dynamic_cast<TypedParamValue*>(inValue) != NULL", __LINE__,
                                   "Zq::ExporterParam::GetConstrianedValueOrdinal");
            if (!typed)
                return 0xFFFFFFFFu;
            if (typed->GetValue() == mConstrainedValueList[i].value)
                return uint32_t(i);
        }
        return 0xFFFFFFFFu;
    }

    void GetConstrainedValue(uint32_t ordinal, ParamValueBase* outValue) override
    {
        Contract(ordinal < mConstrainedValueList.size(), "inOrdinal < mConstrainedValueList.size()", __LINE__);
        Contract(outValue != nullptr, "valuePtr != NULL", __LINE__);
        if (Typed* typed = Checked(outValue, "dynamic_cast<TypedParamValue*>(outValue) != NULL", __LINE__,
                                   "Zq::ExporterParam::GetConstrainedValue"))
            typed->SetValue(mConstrainedValueList[ordinal].value);
    }

    bool HasConstrainedValues() override { return !mConstrainedValueList.empty(); }
    bool IsConstrainedListOptional() override { return mConstrainedListIsOptional; }
    uint64_t GetConstrainedValueCount() override { return mConstrainedValueList.size(); }
    std::vector<uint8_t> GetArbData() override { return mArbData; }
    UTF16String GetAuxValue() override { return mAuxValue; }
    UTF16String GetAuxType() override { return mAuxType; }
    uint32_t GetTargetID() override { return mTargetID; }
    uint32_t GetTargetBitrate() override { return mTargetBitrate; }

    int32_t Clone(InterfaceRef<IExporterParam>& out, InterfaceRef<IExporterParam> parent,
                  InterfaceRef<IExporterParamContainer> container) override
    {
        InterfaceRef<IExporterParam> made = CreateExporterParamOfType(mType);
        // A stored type that does not match the class read for it has no
        // copy of the same value type: treated as an unserved type.
        auto* other = dynamic_cast<ExporterParam*>(made.Get_NoThrow());
        auto copy = QDR::QueryInterfaceRef<IExporterParamPrivate>(made);
        if (!copy || !other)
            return 0;
        if (parent)
            copy->SetParentParam(parent);
        if (!container)
            throw QDR::NullInterfaceException();
        container->AddParam(made);
        // Fields are copied as they are, the ordinal replacing the one the
        // container set.
        other->mMin = mMin;
        other->mMax = mMax;
        other->mValue = mValue;
        other->mOrdinalValue = mOrdinalValue;
        other->mName = mName;
        other->mIdentifier = mIdentifier;
        other->mIsSlider = mIsSlider;
        other->mIsIndependant = mIsIndependant;
        other->mIsDisabled = mIsDisabled;
        other->mIsHidden = mIsHidden;
        other->mAuxValue = mAuxValue;
        other->mAuxType = mAuxType;
        other->mArbData = mArbData;
        other->mDontSerializeValue = mDontSerializeValue;
        other->mIsMultiLine = mIsMultiLine;
        other->mIsPassword = mIsPassword;
        other->mIsParamPairGroup = mIsParamPairGroup;
        other->mDescription = mDescription;
        other->mIsOptionalParam = mIsOptionalParam;
        other->mIsOptionalParamEnabled = mIsOptionalParamEnabled;
        other->mTargetID = mTargetID;
        other->mTargetBitrate = mTargetBitrate;
        // Not lost in a copy either: the two flags the views also read.
        other->mIsFilePathString = mIsFilePathString;
        other->mConstrainedListIsOptional = mConstrainedListIsOptional;
        other->mConstrainedValueList = mConstrainedValueList;
        if (HasChildParams()) {
            InterfaceRef<IExporterParamContainer> children;
            mChildParams->Clone(children, InterfaceRef<IExporterParam>(copy));
            copy->SetChildParams(children);
        }
        out = InterfaceRef<IExporterParam>(copy);
        return 0;
    }

    InterfaceRef<IExporterParam> GetSelfReference() override { return InterfaceRef<IExporterParam>(this); }

    // ---- Kvx::IExporterParamEditor ----
    void SetValue(ParamValueBase* inValue) override
    {
        Contract(inValue != nullptr, "inValue != NULL", __LINE__);
        Contract(inValue != nullptr, "valuePtr != NULL", __LINE__);
        if (Typed* typed = Checked(inValue, "dynamic_cast<TypedParamValue*>(inValue) != NULL", __LINE__,
                                   "Zq::ExporterParam::SetValue"))
            mValue = typed->GetValue();
    }
    void SetOrdinalValue(uint32_t ordinal) override { mOrdinalValue = ordinal; }
    void SetName(const UTF16String& name) override { mName = name; }
    void SetIdentifier(const UTF16String& identifier) override { mIdentifier = identifier; }
    void SetMinMax(ParamValueBase* inMin, ParamValueBase* inMax) override
    {
        Contract(inMin != nullptr, "inMin != NULL", __LINE__);
        Contract(inMax != nullptr, "inMax != NULL", __LINE__);
        Contract(inMin != nullptr, "minPtr != NULL", __LINE__);
        if (Typed* typed = Checked(inMin, "dynamic_cast<TypedParamValue*>(inMin) != NULL", __LINE__,
                                   "Zq::ExporterParam::SetMinMax"))
            mMin = typed->GetValue();
        Contract(inMax != nullptr, "maxPtr != NULL", __LINE__);
        if (Typed* typed = Checked(inMax, "dynamic_cast<TypedParamValue*>(inMax) != NULL", __LINE__,
                                   "Zq::ExporterParam::SetMinMax"))
            mMax = typed->GetValue();
    }
    void SetIsSlider(bool v) override { mIsSlider = v; }
    void SetIsIndependant(bool v) override { mIsIndependant = v; }
    void SetIsParamPairGroup(bool v) override { mIsParamPairGroup = v; }
    void SetIsFilePathString(bool v) override { mIsFilePathString = v; }
    void SetIsOptionalParam(bool v) override { mIsOptionalParam = v; }
    void SetIsOptionalParamEnabled(bool v) override { mIsOptionalParamEnabled = v; }
    void SetDontSerializeValue(bool v) override { mDontSerializeValue = v; }
    void SetDescription(const UTF16String& description) override { mDescription = description; }
    void SetIsMultiLine(bool v) override { mIsMultiLine = v; }
    void SetIsPassword(bool v) override { mIsPassword = v; }
    void SetIsDisabled(bool v) override { mIsDisabled = v; }
    void SetIsHidden(bool v) override { mIsHidden = v; }
    void SetConstrainedListIsOptional(bool v) override { mConstrainedListIsOptional = v; }
    void ClearConstrainedValues() override { mConstrainedValueList.clear(); }
    void AddConstrainedValuePair(ParamValueBase* inValue, const UTF16String& name) override
    {
        Contract(inValue != nullptr, "valuePtr != NULL", __LINE__);
        if (Typed* typed = Checked(inValue, "dynamic_cast<TypedParamValue*>(inValue) != NULL", __LINE__,
                                   "Zq::ExporterParam::AddConstrainedValuePair"))
            mConstrainedValueList.push_back(Entry{typed->GetValue(), name});
    }
    void SetChildParams(InterfaceRef<IExporterParamContainer> children) override { mChildParams = std::move(children); }
    void SetArbData(std::vector<uint8_t> data) override
    {
        mArbData = data;
        std::vector<uint8_t>().swap(data);
    }
    void SetAuxValue(const UTF16String& value) override { mAuxValue = value; }
    void SetAuxType(const UTF16String& type) override { mAuxType = type; }
    void SetTargetID(uint32_t id) override { mTargetID = id; }
    void SetTargetBitrate(uint32_t bitrate) override { mTargetBitrate = bitrate; }
    void SetParentParam(InterfaceRef<IExporterParam> parent) override
    {
        if (!parent)
            throw QDR::NullInterfaceException();
        mParentInstanceID = parent->GetInstanceID();
    }

    // ---- BE::ISerializeable ----
    QDR::Result Write(BE::DataWriter& writer) override
    {
        writer.WriteValue(kParamType, BE::SerializeableValue<int32_t>(mType));
        writer.WriteValue(kParamDontSerializeValue, BE::SerializeableValue<bool>(mDontSerializeValue));
        if (!mDontSerializeValue)
            WriteTypedValue(writer);
        writer.WriteValue(kParamOrdinalValue, BE::SerializeableValue<uint32_t>(mOrdinalValue));
        writer.WriteValue(kParamIsSlider, BE::SerializeableValue<bool>(mIsSlider));
        writer.WriteValue(kParamIsIndependant, BE::SerializeableValue<bool>(mIsIndependant));
        writer.WriteValue(kParamIsDisabled, BE::SerializeableValue<bool>(mIsDisabled));
        writer.WriteValue(kParamIsHidden, BE::SerializeableValue<bool>(mIsHidden));
        writer.WriteValue(kParamIsMultiLine, BE::SerializeableValue<bool>(mIsMultiLine));
        writer.WriteValue(kParamIsPassword, BE::SerializeableValue<bool>(mIsPassword));
        writer.WriteValue(kParamConstrainedListIsOptional, BE::SerializeableValue<bool>(mConstrainedListIsOptional));
        if (mType == IExporterParam::Type_multiGroup) {
            writer.WriteValue(kParamName, BE::SerializeableValue<UTF16String>(mName));
            writer.WriteValue(kParamTargetID, BE::SerializeableValue<uint32_t>(mTargetID));
            writer.WriteValue(kParamTargetBitrate, BE::SerializeableValue<uint32_t>(mTargetBitrate));
        }
        writer.WriteValue(kParamIdentifier, BE::SerializeableValue<UTF16String>(mIdentifier));
        writer.WriteValue(kParamAuxValue, BE::SerializeableValue<UTF16String>(mAuxValue));
        writer.WriteValue(kParamAuxType, BE::SerializeableValue<UTF16String>(mAuxType));
        writer.WriteData(kParamArbData, mArbData);
        writer.WriteValue(kIsParamPairGroup, BE::SerializeableValue<bool>(mIsParamPairGroup));
        writer.WriteValue(kIsOptionalParam, BE::SerializeableValue<bool>(mIsOptionalParam));
        writer.WriteValue(kIsOptionalParamEnabled, BE::SerializeableValue<bool>(mIsOptionalParamEnabled));
        writer.WriteValue(kIsFilePathString, BE::SerializeableValue<bool>(mIsFilePathString));
        if (HasChildParams())
            writer.WriteObject(kExporterChildParams, QDR::QueryInterfaceRef<BE::ISerializeable>(mChildParams));
        return QDR::kSuccess;
    }

    QDR::Result Read(uint32_t /*version*/, BE::DataReader& reader) override
    {
        ReadInto(reader, kParamType, mType);
        ReadInto(reader, kParamDontSerializeValue, mDontSerializeValue);
        if (!mDontSerializeValue)
            ReadTypedValue(reader);
        ReadInto(reader, kParamOrdinalValue, mOrdinalValue);
        ReadInto(reader, kParamIsSlider, mIsSlider);
        ReadInto(reader, kParamIsIndependant, mIsIndependant);
        ReadInto(reader, kParamIsDisabled, mIsDisabled);
        ReadInto(reader, kParamIsHidden, mIsHidden);
        ReadInto(reader, kParamIsMultiLine, mIsMultiLine);
        ReadInto(reader, kParamIsPassword, mIsPassword);
        ReadInto(reader, kParamConstrainedListIsOptional, mConstrainedListIsOptional);
        if (mType == IExporterParam::Type_multiGroup) {
            ReadInto(reader, kParamName, mName);
            ReadInto(reader, kParamTargetID, mTargetID);
            ReadInto(reader, kParamTargetBitrate, mTargetBitrate);
        }
        ReadInto(reader, kParamIdentifier, mIdentifier);
        ReadInto(reader, kParamAuxValue, mAuxValue);
        ReadInto(reader, kParamAuxType, mAuxType);
        reader.ReadData(kParamArbData, mArbData);
        ReadInto(reader, kIsParamPairGroup, mIsParamPairGroup);
        ReadInto(reader, kIsOptionalParam, mIsOptionalParam);
        ReadInto(reader, kIsOptionalParamEnabled, mIsOptionalParamEnabled);
        ReadInto(reader, kIsFilePathString, mIsFilePathString);
        mChildParams = QDR::QueryInterfaceRef<IExporterParamContainer>(reader.ReadObject(kExporterChildParams));
        return QDR::kSuccess;
    }

    uint32_t GetVersion() override { return 1; }
    QDR::CLSID GetClassID() override { return ParamClass<T>::kClassID; }
    QDR::ImmutableString GetClassName() override { return QDR::ImmutableString("ExporterParam"); }

    void SetType(int32_t type) { mType = type; }

private:
    Typed* Checked(ParamValueBase* holder, const char* condition, int line, const char* function)
    {
        Typed* typed = dynamic_cast<Typed*>(holder);
        if (!typed && holder)
            zereviz::debug::BreakAfterAssertDialog(condition, "", kSource, line, function, &sWrongHolderIgnored);
        return typed;
    }

    template <class X>
    static void ReadInto(BE::DataReader& reader, const BE::Key& key, X& field)
    {
        BE::SerializeableValue<X> value(field);
        reader.ReadValue(key, value);
        field = value.GetValue();
    }

    void WriteTypedValue(BE::DataWriter& writer)
    {
        if constexpr (std::is_same_v<T, ParamPoint>) {
            UTF16String text = zereviz::utility::NumberToString(int64_t(mValue.x)) + BE::kDataDelimiter +
                               zereviz::utility::NumberToString(int64_t(mValue.y));
            writer.WriteValue(kParamValue, BE::SerializeableValue<UTF16String>(text));
        } else {
            writer.WriteValue(kParamValue, BE::SerializeableValue<T>(mValue));
        }
    }

    void ReadTypedValue(BE::DataReader& reader)
    {
        if constexpr (std::is_same_v<T, ParamPoint>)
            reader.ReadPoint(kParamValue, mValue);
        else
            ReadInto(reader, kParamValue, mValue);
    }

    static inline bool sWrongHolderIgnored = false;

    T mValue;
    T mMin;
    T mMax;
    int32_t mType = IExporterParam::Type_undefined;
    uint32_t mOrdinalValue = 0xFFFFFFFFu;
    bool mIsSlider = false;
    bool mIsIndependant = false;
    bool mIsParamPairGroup = false;
    bool mIsFilePathString = false;
    bool mIsOptionalParam = false;
    bool mIsOptionalParamEnabled = false;
    bool mDontSerializeValue = false;
    bool mIsDisabled = false;
    bool mIsHidden = false;
    bool mIsMultiLine = false;
    bool mIsPassword = false;
    UTF16String mDescription;
    UTF16String mIdentifier;
    UTF16String mName;
    bool mConstrainedListIsOptional = false;
    std::vector<Entry> mConstrainedValueList;
    UTF16String mAuxValue;
    UTF16String mAuxType;
    uint32_t mTargetID = 0;
    uint32_t mTargetBitrate = 0;
    std::vector<uint8_t> mArbData;
    InterfaceRef<IExporterParamContainer> mChildParams;
    int32_t mParentInstanceID = 0;
    int32_t mInstanceID = 0;
};

template <class T>
InterfaceRef<IExporterParam> MakeParam(int32_t type)
{
    auto* param = new ExporterParam<T>();
    param->SetType(type);
    return InterfaceRef<IExporterParam>(static_cast<IExporterParam*>(param));
}

template <class T>
void CreateParamInstance(InterfaceRef<QDR::QDRUnknown>& out)
{
    InterfaceRef<IExporterParam> param(static_cast<IExporterParam*>(new ExporterParam<T>()));
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(param);
    if (!out)
        throw QDR::InterfaceNotFoundException();
}

template <class T>
void RegisterParamClass()
{
    QDR::ClassFactory::RegisterQDRClass(ParamClass<T>::kClassID, ParamClass<T>::kIdentifier, ParamClass<T>::kName,
                                        &CreateParamInstance<T>, &QDR::QDRGetClassCategories);
}

} // namespace

InterfaceRef<IExporterParam> CreateExporterParamOfType(int32_t type)
{
    switch (type) {
    case IExporterParam::Type_bool:
    case IExporterParam::Type_button: return MakeParam<bool>(type);
    case IExporterParam::Type_int:
    case IExporterParam::Type_group:
    case IExporterParam::Type_multiGroup: return MakeParam<int32_t>(type);
    case IExporterParam::Type_float: return MakeParam<double>(type);
    case IExporterParam::Type_ticksRate:
    case IExporterParam::Type_ticksTime: return MakeParam<int64_t>(type);
    case IExporterParam::Type_string: return MakeParam<UTF16String>(type);
    case IExporterParam::Type_point: return MakeParam<ParamPoint>(type);
    default: return {};
    }
}

void RegisterExporterParamClasses()
{
    RegisterParamClass<bool>();
    RegisterParamClass<int32_t>();
    RegisterParamClass<double>();
    RegisterParamClass<int64_t>();
    RegisterParamClass<UTF16String>();
    RegisterParamClass<ParamPoint>();
    QDR::ClassFactory::RegisterQDRClass(Kvx::kExporterParamContainerClassID, "Kvx::kExporterParamContainerClassID",
                                        "ExporterParamContainer", &detail::CreateContainerInstance,
                                        &QDR::QDRGetClassCategories);
}

std::vector<QDR::CLSID> GetExporterParamClassIDs()
{
    return {kExporterParamBoolClassID,          kExporterParamIntClassID,    kExporterParamDoubleClassID,
            kExporterParamInt64ClassID,         kExporterParamStringClassID, kExporterParamPointClassID,
            Kvx::kExporterParamContainerClassID};
}

} // namespace Zq
