#include "afterjobhost/PostEncoder.h"

#include "afterjobhost/Exceptions.h"
#include "afterjobhost/Module.h"

#include <HoneybellSupport/SDKErrors.h>
#include <Kvx/Catalogue.h>
#include <QDR/ClassFactory.h>
#include <QDR/Exceptions.h>
#include <qelcore/Localizer.h>
#include <writerhost/ExporterParams.h>

#include <charconv>
#include <optional>
#include <string>

namespace AfterJobHost {

using namespace Pelorin;
using QDR::InterfaceRef;
using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using Kvx::IExporterParamEditor;

namespace {

constexpr VUInt32 kSkippedGroupID = 34;
constexpr VUInt32 kAttrMultiLine = 0x1;
constexpr VUInt32 kAttrPassword = 0x8;
constexpr VUInt32 kAttrDontSerialize = 0x10;

// Unsigned decimal; anything that does not parse whole gives 0.
VUInt32 ParseID(const std::u16string& text)
{
    std::string narrow;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            return 0;
        narrow += static_cast<char>(c);
    }
    VUInt32 value = 0;
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size())
        return 0;
    return value;
}

std::u16string IDText(VUInt32 id)
{
    const std::string s = std::to_string(id);
    return std::u16string(s.begin(), s.end());
}

std::u16string Localized(const char* key) { return zereviz::config::Localizer::Get().Localize(key); }

// A held reference to a pelorin object, released at scope end.
template <class T>
struct Held {
    T* p = nullptr;
    Held() = default;
    explicit Held(T* object) : p(object) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (p != nullptr)
            p->Release();
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

template <class Face>
Face* QueryFace(IVUnknown* object, VResult* result)
{
    void* out = nullptr;
    *result = object->QueryInterface(Face::kIID, &out);
    if (*result != 0)
        return nullptr;
    return static_cast<Face*>(out);
}

VDataType DataType(IVProperty* property)
{
    VDataType type{};
    if (VResult r = property->GetPropertyDataType(&type))
        throw QVT::QVTVRException(r);
    return type;
}

VUInt32 PropertyID(IVProperty* property)
{
    VUInt32 id = 0;
    property->GetPropertyID(&id);
    return id;
}

std::optional<std::u16string> Text2(IVProperty* property, VResult (IVProperty::*getter)(VUnicode*, VUInt32*))
{
    VUInt32 length = 0;
    if ((property->*getter)(nullptr, &length) != 0)
        return std::nullopt;
    std::vector<VUnicode> buffer(length + 1, 0);
    VUInt32 capacity = length + 1;
    if ((property->*getter)(buffer.data(), &capacity) != 0)
        return std::nullopt;
    return std::u16string(buffer.data());
}

VUInt32 Attribute(IVProperty* property)
{
    VResult r = 0;
    Held<IVPropertyAdvanced> advanced(QueryFace<IVPropertyAdvanced>(property, &r));
    VUInt32 attribute = 0;
    if (advanced && advanced->GetAttribute(&attribute) == 0)
        return attribute;
    return 0;
}

bool HoldsGroup(IVPropertyVault* vault, VUInt32 id)
{
    VUInt32 count = 0;
    vault->GetPropertyInfoCount(&count);
    for (VUInt32 i = 0; i < count; ++i) {
        IVProperty* raw = nullptr;
        if (vault->GetPropertyInfoByIndex(i, &raw) != 0 || raw == nullptr)
            continue;
        Held<IVProperty> property(raw);
        if (DataType(property.p) != kVDataGroup)
            continue;
        VResult r = 0;
        Held<IVGroupProperty> group(QueryFace<IVGroupProperty>(property.p, &r));
        if (!group)
            throw QVT::QVTVRException(r);
        if (PropertyID(group.p) == id)
            return true;
    }
    return false;
}

IVProperty* FindProperty(IVPropertyVault* vault, VUInt32 id)
{
    IVProperty* property = nullptr;
    if (vault == nullptr || vault->GetPropertyInfoByID(id, &property) != 0)
        return nullptr;
    return property;
}

IVPropertyVault* VaultOf(IVPostEncodeCmd* command)
{
    IVPropertyVault* vault = nullptr;
    try {
        if (command->GetPropertyVault(&vault) != 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return vault;
}

InterfaceRef<IExporterParamEditor> EditorOf(const InterfaceRef<IExporterParam>& param)
{
    InterfaceRef<IExporterParamEditor> editor = QDR::QueryInterfaceRef<IExporterParamEditor>(param);
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

// Rebuilds or fills the list of a choice property; answers the entry count.
VUInt32 AddChoices(IExporterParamEditor* editor, IVProperty* property, VDataType type)
{
    VResult r = 0;
    VUInt32 count = 0;
    auto add = [&](VUInt32 index, const std::u16string& name) {
        Kvx::ParamValue<int> value(static_cast<int>(index));
        editor->AddConstrainedValuePair(&value, name);
    };
    if (type == kVDataStringEnum) {
        Held<IVEnumProperty> e(QueryFace<IVEnumProperty>(property, &r));
        if (!e)
            throw QVT::QVTVRException(r);
        e->GetEnumCount(&count);
        for (VUInt32 i = 0; i < count; ++i) {
            VUInt32 size = 0, id = 0;
            e->GetEnumString(i, nullptr, &size, &id);
            std::vector<VUnicode> name(size + 1, 0);
            e->GetEnumString(i, name.data(), &size, &id);
            add(i, name.data());
        }
    } else if (type == kVDataLongEnum) {
        Held<IVEnumLongProperty> e(QueryFace<IVEnumLongProperty>(property, &r));
        if (!e)
            throw QVT::QVTVRException(r);
        e->GetEnumCount(&count);
        for (VUInt32 i = 0; i < count; ++i) {
            VUInt32 value = 0;
            e->GetEnumLongValue(i, &value);
            add(i, IDText(value));
        }
    } else if (type == kVDataExEnum) {
        Held<IVExEnumProperty> e(QueryFace<IVExEnumProperty>(property, &r));
        if (!e)
            throw QVT::QVTVRException(r);
        e->GetEnumCount(&count);
        for (VUInt32 i = 0; i < count; ++i) {
            VUInt32 size = 0, id = 0, subSize = 0;
            e->GetEnumStringAndSubData(i, nullptr, &size, &id, nullptr, &subSize);
            std::vector<VUnicode> name(size + 1, 0);
            e->GetEnumStringAndSubData(i, name.data(), &size, &id, nullptr, &subSize);
            add(i, name.data());
        }
    }
    return count;
}

int32_t ParamTypeFor(VDataType type)
{
    if (static_cast<VUInt32>(type) == 24)
        return IExporterParam::Type_button;
    switch (type) {
    case kVDataBool: return IExporterParam::Type_bool;
    case kVDataUInt8:
    case kVDataUInt16:
    case kVDataUInt32:
    case kVDataInt32:
    case kVDataInt64:
    case kVDataStringEnum:
    case kVDataLongEnum:
    case kVDataExEnum: return IExporterParam::Type_int;
    case kVDataFloat:
    case kVDataDouble: return IExporterParam::Type_float;
    case kVDataWString: return IExporterParam::Type_string;
    default: return 0;
    }
}

// Value, description, flags, attributes and aux type from the property.
void SetFromProperty(const InterfaceRef<IExporterParam>& param, IVProperty* property)
{
    const VDataType type = DataType(property);
    InterfaceRef<IExporterParamEditor> editor = EditorOf(param);
    if (auto description = Text2(property, &IVProperty::GetPropertyDescription))
        editor->SetDescription(*description);
    VUInt32 flags = 0;
    if (property->GetPropertyFlags(&flags) == 0) {
        if ((flags & 0x1) == 0)
            editor->SetIsHidden(true);
        if ((flags & 0x4) != 0)
            editor->SetIsDisabled(true);
    }
    {
        VResult r = 0;
        Held<IVPropertyAdvanced> advanced(QueryFace<IVPropertyAdvanced>(property, &r));
        VUInt32 attribute = 0;
        if (advanced && advanced->GetAttribute(&attribute) == 0) {
            // A password is never written into presets or the queue.
            const bool password = (attribute & kAttrPassword) != 0;
            editor->SetDontSerializeValue(password || (attribute & kAttrDontSerialize) != 0);
            editor->SetIsMultiLine((attribute & kAttrMultiLine) != 0);
            editor->SetIsPassword(password);
        }
    }
    VResult r = 0;
    switch (type) {
    case kVDataBool: {
        Held<IVBoolProperty> p(QueryFace<IVBoolProperty>(property, &r));
        unsigned char value = 0;
        if (p && p->GetCurValue(&value) == 0) {
            Kvx::ParamValue<bool> v(value != 0);
            editor->SetValue(&v);
        }
        break;
    }
    case kVDataUInt8:
    case kVDataUInt16:
    case kVDataUInt32:
    case kVDataInt32: {
        Held<IVLongProperty> p(QueryFace<IVLongProperty>(property, &r));
        VUInt32 value = 0;
        if (p && p->GetCurValue(&value) == 0) {
            Kvx::ParamValue<int> v(static_cast<int>(value));
            editor->SetValue(&v);
        }
        break;
    }
    case kVDataStringEnum: {
        Held<IVEnumProperty> p(QueryFace<IVEnumProperty>(property, &r));
        if (!p)
            throw QVT::QVTVRException(r);
        VUInt32 index = 0;
        p->GetCurSel(&index);
        Kvx::ParamValue<int> v(static_cast<int>(index));
        editor->SetValue(&v);
        editor->SetAuxType(u"enum");
        break;
    }
    case kVDataLongEnum: {
        Held<IVEnumLongProperty> p(QueryFace<IVEnumLongProperty>(property, &r));
        if (!p)
            throw QVT::QVTVRException(r);
        VUInt32 index = 0;
        p->GetCurSelIndex(&index);
        Kvx::ParamValue<int> v(static_cast<int>(index));
        editor->SetValue(&v);
        editor->SetAuxType(u"enumLong");
        break;
    }
    case kVDataExEnum: {
        Held<IVExEnumProperty> p(QueryFace<IVExEnumProperty>(property, &r));
        if (!p)
            throw QVT::QVTVRException(r);
        VUInt32 index = 0;
        p->GetCurSel(&index);
        Kvx::ParamValue<int> v(static_cast<int>(index));
        editor->SetValue(&v);
        editor->SetAuxType(u"exEnum");
        break;
    }
    case kVDataFloat:
    case kVDataDouble: {
        Held<IVFloatProperty> p(QueryFace<IVFloatProperty>(property, &r));
        if (!p)
            throw QVT::QVTVRException(r);
        double value = 0;
        p->GetCurValue(&value);
        Kvx::ParamValue<double> v(value);
        editor->SetValue(&v);
        break;
    }
    case kVDataWString: {
        void* out = nullptr;
        r = property->QueryInterface(IVWStringProperty::kIID, &out);
        if (r != 0)
            throw QVT::QVTVRException(r);
        if (out == nullptr)
            throw QVT::QVTNullArgumentException();
        Held<IVWStringProperty> p(static_cast<IVWStringProperty*>(out));
        VUInt32 length = 0;
        if (p->GetCurString(nullptr, &length) == 0 && length != 0) {
            // Zero-filled, so a stored block without its terminator still ends inside.
            std::vector<VUnicode> buffer(static_cast<std::size_t>(length) + 1, 0);
            VUInt32 capacity = length + 1;
            if (p->GetCurString(buffer.data(), &capacity) == 0) {
                Kvx::ParamValue<std::u16string> v(std::u16string(buffer.data()));
                editor->SetValue(&v);
            }
        }
        break;
    }
    default: break;
    }
}

// Refresh flag set: the choice list is rebuilt from the property first.
void ApplyToProperty(const InterfaceRef<IExporterParam>& param, IVProperty* property, bool refresh)
{
    if (!param)
        throw QDR::NullInterfaceException();
    const int32_t paramType = param->GetType();
    const VDataType type = DataType(property);
    if (auto name = Text2(property, &IVProperty::GetPropertyName))
        EditorOf(param)->SetName(*name);
    VResult r = 0;
    switch (paramType) {
    case IExporterParam::Type_bool: {
        Kvx::ParamValue<bool> v;
        param->GetValue(&v);
        Held<IVBoolProperty> p(QueryFace<IVBoolProperty>(property, &r));
        if (p)
            p->SetCurValue(v.GetValue() ? 1 : 0);
        break;
    }
    case IExporterParam::Type_int: {
        Kvx::ParamValue<int> v;
        if (type == kVDataStringEnum || type == kVDataLongEnum || type == kVDataExEnum) {
            if (refresh) {
                InterfaceRef<IExporterParamEditor> editor = EditorOf(param);
                editor->ClearConstrainedValues();
                if (AddChoices(editor.Get_NoThrow(), property, type) > 0)
                    editor->SetConstrainedListIsOptional(true);
            }
            param->GetValue(&v);
            const auto index = static_cast<VUInt32>(v.GetValue());
            if (type == kVDataStringEnum) {
                Held<IVEnumProperty> p(QueryFace<IVEnumProperty>(property, &r));
                if (!p)
                    throw QVT::QVTVRException(r);
                p->SetCurSel(index);
            } else if (type == kVDataLongEnum) {
                Held<IVEnumLongProperty> p(QueryFace<IVEnumLongProperty>(property, &r));
                if (!p)
                    throw QVT::QVTVRException(r);
                VUInt32 value = 0;
                p->GetEnumLongValue(index, &value);
                p->SetCurSelLongValue(value);
            } else {
                Held<IVExEnumProperty> p(QueryFace<IVExEnumProperty>(property, &r));
                if (!p)
                    throw QVT::QVTVRException(r);
                p->SetCurSel(index);
            }
        } else {
            param->GetValue(&v);
            Held<IVLongProperty> p(QueryFace<IVLongProperty>(property, &r));
            if (p)
                p->SetCurValue(static_cast<VUInt32>(v.GetValue()));
        }
        break;
    }
    case IExporterParam::Type_float: {
        Kvx::ParamValue<double> v;
        param->GetValue(&v);
        Held<IVFloatProperty> p(QueryFace<IVFloatProperty>(property, &r));
        if (p)
            p->SetCurValue(v.GetValue());
        break;
    }
    case IExporterParam::Type_string: {
        Kvx::ParamValue<std::u16string> v;
        param->GetValue(&v);
        Held<IVWStringProperty> p(QueryFace<IVWStringProperty>(property, &r));
        if (!p)
            throw QVT::QVTVRException(r);
        p->SetCurString(v.GetValue().c_str());
        break;
    }
    default: break;
    }
}

// A group under the multi-group. The factory hands back any parameter that
// has the identifier already, so a leaf that carries a group's number gets
// a group of its own beside it.
InterfaceRef<IExporterParam> MakeGroup(const InterfaceRef<IExporterParam>& multiGroup,
                                       const InterfaceRef<Kvx::IExporterParamFactory>& factory,
                                       const std::u16string& id)
{
    InterfaceRef<IExporterParamContainer> children = multiGroup->GetChildParams();
    if (!children)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> existing;
    children->FindParam(existing, id, false);
    if (!existing || existing->GetType() == IExporterParam::Type_group) {
        InterfaceRef<IExporterParam> group;
        factory->FindOrCreateGroup(group, multiGroup, id);
        return group;
    }
    InterfaceRef<IExporterParam> group = Zq::CreateExporterParamOfType(IExporterParam::Type_group);
    auto placed = QDR::QueryInterfaceRef<Zq::IExporterParamPrivate>(group);
    auto containerFactory =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(Kvx::kExporterParamContainerFactoryClassID);
    if (!placed || !containerFactory)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParamContainer> own;
    containerFactory->CreateContainer(own);
    placed->SetParentParam(multiGroup);
    placed->SetChildParams(own);
    EditorOf(group)->SetIdentifier(id);
    children->AddParam(group);
    return group;
}

void StoreClickStatus(enumButtonClickStatus status, void* context) noexcept
{
    if (context != nullptr)
        *static_cast<VUInt32*>(context) = static_cast<VUInt32>(status);
}

} // namespace

int32_t EventKindForClickStatus(uint32_t status)
{
    if (status & 0x20)
        return 3;
    if (status & 0x10)
        return 1;
    return 0;
}

PostEncoder::PostEncoder() : mStation(QDR::StationRegistry::RegisterUniqueStation()) {}

PostEncoder::~PostEncoder()
{
    SetCurrentVault(nullptr);
    for (IVPostEncodeCmd* command : mCommands) {
        try {
            command->Release();
        } catch (...) {
        }
    }
    mCommands.clear();
    if (mEngine != nullptr)
        mEngine->Release();
    QDR::StationRegistry::DisposeStation(mStation);
}

uint32_t PostEncoder::AddRef() { return ++mRefs; }

uint32_t PostEncoder::Release()
{
    const uint32_t left = --mRefs;
    if (left == 0)
        delete this;
    return left;
}

QDR::Result PostEncoder::QueryInterface(const QDR::IID& iid, void** out)
{
    if (out == nullptr)
        return kNotSupported;
    if (iid == kIID_IPostEncoder || iid == kIID_IPostEncoderAlt || iid == QDR::QDRUnknown::kIID) {
        *out = static_cast<IPostEncoder*>(this);
        AddRef();
        return 0;
    }
    *out = nullptr;
    return kNotSupported;
}

void PostEncoder::GetSelfRef(InterfaceRef<IPostEncoder>& out) { out = InterfaceRef<IPostEncoder>(this); }

int32_t PostEncoder::GetParamContainer(InterfaceRef<IExporterParamContainer>& out)
{
    out = mContainer;
    return 0;
}

Zq::ChangedParamList* PostEncoder::GetChangedParams() { return &mChanged; }

int32_t PostEncoder::SetOutputFiles(FileList files)
{
    mOutputFiles = std::move(files);
    return 0;
}

int32_t PostEncoder::AddListener(QDR::Listener* listener)
{
    QDR::StationUtils::AddListener(mStation, listener);
    return 0;
}

int32_t PostEncoder::RemoveListener(QDR::Listener* listener)
{
    QDR::StationUtils::RemoveListener(mStation, listener);
    return 0;
}

void PostEncoder::SetCurrentVault(IVPropertyVault* vault)
{
    if (vault != nullptr)
        vault->AddRef();
    if (mCurrentVault != nullptr)
        mCurrentVault->Release();
    mCurrentVault = vault;
}

int32_t PostEncoder::LoadCommands()
{
    CVTranscoderEngine* engine = nullptr;
    GetEngine(&engine, PostEncoderServiceHook);
    mEngine = engine;
    if (mEngine != nullptr) {
        VUInt32 count = 0;
        mEngine->GetCommandCount(&count);
        for (VUInt32 i = 0; i < count; ++i) {
            IVPostEncodeCmd* command = nullptr;
            mEngine->GetCommand(i, &command);
            if (command == nullptr)
                continue;
            mCommands.push_back(command);
            mEnabled.push_back(false);
        }
    }
    BuildContainer();
    return 0;
}

void PostEncoder::BuildContainer()
{
    auto containerFactory =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(Kvx::kExporterParamContainerFactoryClassID);
    if (!containerFactory)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParamContainer> container;
    containerFactory->CreateContainer(container);
    auto factory = QDR::CreateClassInstanceRef<Kvx::IExporterParamFactory>(Kvx::kExporterParamFactoryClassID);
    if (!container || !factory)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> multiGroup;
    factory->FindOrCreateMultiGroup(multiGroup, container, zereviz::utility::UTF8to16(kMultiGroupName));
    if (!multiGroup)
        throw QDR::NullInterfaceException();
    EditorOf(multiGroup)->SetName(Localized("$$$/QVT/PostEncoder/Others=Others"));
    for (size_t i = 0; i < mCommands.size(); ++i) {
        VUInt32 id = 0;
        if (VResult r = mCommands[i]->GetCommandID(&id))
            throw QVT::QVTVRException(r);
        Held<IVPropertyVault> vault(VaultOf(mCommands[i]));
        if (vault)
            FillFromVault(vault.p, i, multiGroup, factory);
        mCommands[i]->SetChangeNotifier(&PostEncoder::OnPropertiesChanged, this);
    }
    mContainer = container;
}

void PostEncoder::FillFromVault(IVPropertyVault* vault, size_t commandIndex,
                                const InterfaceRef<IExporterParam>& multiGroup,
                                const InterfaceRef<Kvx::IExporterParamFactory>& factory)
{
    std::map<VUInt32, InterfaceRef<IExporterParam>> groups;
    VUInt32 count = 0;
    vault->GetPropertyInfoCount(&count);
    for (VUInt32 index = 0; index < count; ++index) {
        IVProperty* raw = nullptr;
        if (vault->GetPropertyInfoByIndex(index, &raw) != 0 || raw == nullptr)
            continue;
        Held<IVProperty> property(raw);
        const VDataType type = DataType(property.p);
        if (type == kVDataGroup) {
            VResult r = 0;
            Held<IVGroupProperty> group(QueryFace<IVGroupProperty>(property.p, &r));
            if (!group)
                throw QVT::QVTVRException(r);
            const VUInt32 id = PropertyID(group.p);
            if (id == kSkippedGroupID)
                continue;
            auto name = Text2(property.p, &IVProperty::GetPropertyName);
            if (!name)
                continue;
            InterfaceRef<IExporterParam> param = MakeGroup(multiGroup, factory, IDText(id));
            if (!param)
                continue;
            auto editor = EditorOf(param);
            editor->SetName(*name);
            editor->SetIsDisabled(!mEnabled[commandIndex]);
            groups[id] = param;
            continue;
        }
        VUInt32 groupID = 0;
        property->GetPropertyGroupID(&groupID);
        auto found = groups.find(groupID);
        const InterfaceRef<IExporterParam>& parent = found != groups.end() ? found->second : multiGroup;
        auto name = Text2(property.p, &IVProperty::GetPropertyName);
        if (!name)
            continue;
        const int32_t paramType = ParamTypeFor(type);
        if (paramType == 0)
            continue;
        InterfaceRef<IExporterParam> param;
        factory->CreateParam(param, static_cast<uint32_t>(paramType), parent);
        if (!param)
            continue;
        auto editor = EditorOf(param);
        editor->SetName(*name);
        editor->SetIdentifier(IDText(PropertyID(property.p)));
        SetFromProperty(param, property.p);
        VResult r = 0;
        if (type == kVDataUInt32 || type == kVDataInt32) {
            Held<IVLongProperty> p(QueryFace<IVLongProperty>(property.p, &r));
            VUInt32 low = 0, high = 0;
            if (p && p->GetMinRange(&low) == 0 && p->GetMaxRange(&high) == 0) {
                Kvx::ParamValue<int> mn(static_cast<int>(low)), mx(static_cast<int>(high));
                editor->SetMinMax(&mn, &mx);
            }
        } else if (type == kVDataFloat || type == kVDataDouble) {
            Held<IVFloatProperty> p(QueryFace<IVFloatProperty>(property.p, &r));
            double low = 0, high = 0;
            if (p && p->GetMinRange(&low) == 0 && p->GetMaxRange(&high) == 0) {
                Kvx::ParamValue<double> mn(low), mx(high);
                editor->SetMinMax(&mn, &mx);
            }
        } else if (type == kVDataStringEnum || type == kVDataLongEnum || type == kVDataExEnum) {
            AddChoices(editor.Get_NoThrow(), property.p, type);
        }
    }
}

IVPropertyVault* PostEncoder::FindLeafVault(VUInt32 id, size_t* commandIndex)
{
    for (size_t i = 0; i < mCommands.size(); ++i) {
        Held<IVPropertyVault> vault(VaultOf(mCommands[i]));
        if (!vault)
            continue;
        Held<IVProperty> property(FindProperty(vault.p, id));
        if (property && DataType(property.p) != kVDataGroup) {
            if (commandIndex != nullptr)
                *commandIndex = i;
            vault->AddRef();
            return vault.p;
        }
    }
    return nullptr;
}

IVPostEncodeCmd* PostEncoder::FindGroupCommand(VUInt32 id, size_t* commandIndex)
{
    for (size_t i = 0; i < mCommands.size(); ++i) {
        Held<IVPropertyVault> vault(VaultOf(mCommands[i]));
        if (vault && HoldsGroup(vault.p, id)) {
            if (commandIndex != nullptr)
                *commandIndex = i;
            return mCommands[i];
        }
    }
    return nullptr;
}

void PostEncoder::ApplyChildren(const InterfaceRef<IExporterParam>& group)
{
    InterfaceRef<IExporterParamContainer> children = group->GetChildParams();
    if (!children)
        return; // an empty group, or one read back without children
    for (const InterfaceRef<IExporterParam>& child : children->GetParams()) {
        if (!child)
            continue;
        const int32_t type = child->GetType();
        if (type == IExporterParam::Type_group || type == IExporterParam::Type_multiGroup) {
            ApplyChildren(child);
            continue;
        }
        Held<IVProperty> property(FindProperty(mCurrentVault, ParseID(child->GetIdentifier())));
        if (!property)
            continue;
        // A stored container carries no password; the command keeps its own.
        if (Attribute(property.p) & kAttrPassword)
            continue;
        ApplyToProperty(child, property.p, true);
    }
}

void PostEncoder::ApplyLeaf(const InterfaceRef<IExporterParam>& param)
{
    const VUInt32 id = ParseID(param->GetIdentifier());
    Held<IVPropertyVault> vault(FindLeafVault(id, nullptr));
    if (!vault)
        return;
    SetCurrentVault(vault.p);
    Held<IVProperty> property(FindProperty(mCurrentVault, id));
    if (!property || (Attribute(property.p) & kAttrPassword))
        return;
    ApplyToProperty(param, property.p, true);
}

int32_t PostEncoder::SetParamContainer(InterfaceRef<IExporterParamContainer> container)
{
    try {
        if (container && !container->GetParams().empty()) {
            InterfaceRef<IExporterParam> multiGroup = container->GetParams().front();
            InterfaceRef<IExporterParamContainer> children = multiGroup ? multiGroup->GetChildParams() : nullptr;
            if (children) {
                for (const InterfaceRef<IExporterParam>& param : children->GetParams()) {
                    if (!param)
                        continue;
                    const int32_t type = param->GetType();
                    if (type == IExporterParam::Type_group) {
                        const VUInt32 id = ParseID(param->GetIdentifier());
                        for (size_t i = 0; i < mCommands.size(); ++i) {
                            Held<IVPropertyVault> vault(VaultOf(mCommands[i]));
                            SetCurrentVault(vault.p);
                            if (vault && HoldsGroup(vault.p, id)) {
                                mEnabled[i] = !param->IsDisabled();
                                break;
                            }
                        }
                        ApplyChildren(param);
                    } else if (type == IExporterParam::Type_multiGroup) {
                        ApplyChildren(param);
                    } else {
                        ApplyLeaf(param);
                    }
                }
            }
        }
        BuildContainer();
        return 0;
    } catch (const QVT::QVTVRException& e) {
        return static_cast<int32_t>(e.code);
    } catch (const QVT::QVTException&) {
        return static_cast<int32_t>(kErrorUnknown);
    }
}

int32_t PostEncoder::ParamChanged(std::u16string identifier)
{
    mChanged.clear();
    mChangedCount = 0;
    try {
        if (!mContainer)
            return 0;
        const VUInt32 id = ParseID(identifier);
        InterfaceRef<IExporterParam> multiGroup;
        mContainer->FindParam(multiGroup, zereviz::utility::UTF8to16(kMultiGroupName), false);
        if (!multiGroup)
            return 0;
        InterfaceRef<IExporterParamContainer> children = multiGroup->GetChildParams();
        if (!children)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParam> param;
        children->FindParam(param, identifier, true);
        if (!param)
            return 0;
        InterfaceRef<IExporterParam> parent = param->GetParentParam();
        if (!parent || parent->GetType() == IExporterParam::Type_multiGroup) {
            Held<IVPropertyVault> vault(FindLeafVault(id, nullptr));
            if (!vault)
                return 0;
            SetCurrentVault(vault.p);
        } else {
            const VUInt32 groupID = ParseID(parent->GetIdentifier());
            for (IVPostEncodeCmd* command : mCommands) {
                Held<IVPropertyVault> vault(VaultOf(command));
                SetCurrentVault(vault.p);
                if (vault && HoldsGroup(vault.p, groupID))
                    break;
            }
        }
        Held<IVProperty> property(FindProperty(mCurrentVault, id));
        if (property)
            ApplyToProperty(param, property.p, true);
        return 0;
    } catch (const QVT::QVTVRException& e) {
        return static_cast<int32_t>(e.code);
    } catch (const QVT::QVTException&) {
        return static_cast<int32_t>(kErrorUnknown);
    }
}

std::u16string PostEncoder::ErrorManagerText(VResult code)
{
    std::u16string text;
    IVServicesManager* services = nullptr;
    if (mEngine == nullptr || mEngine->GetServicesManager(&services) != 0 || services == nullptr)
        return text;
    void* out = nullptr;
    if (services->AcquireService(kVErrorManagerServiceName, 0, &out) == 0 && out != nullptr) {
        auto* errors = static_cast<IVErrorManager*>(out);
        VUInt32 length = 0;
        errors->GetErrorString(code, &length, nullptr);
        std::vector<VUnicode> buffer(static_cast<std::size_t>(length) * 2 + 2, 0);
        errors->GetErrorString(code, &length, buffer.data());
        errors->GetErrorSeverity(code);
        text = buffer.data();
        services->ReleaseService(kVErrorManagerServiceName, 0, &out);
    }
    services->Release();
    return text;
}

int32_t PostEncoder::ButtonClicked(std::u16string identifier)
{
    if (identifier.empty() || !mContainer)
        return 0;
    try {
        const VUInt32 id = ParseID(identifier);
        InterfaceRef<IExporterParam> multiGroup;
        mContainer->FindParam(multiGroup, zereviz::utility::UTF8to16(kMultiGroupName), false);
        if (!multiGroup)
            return 0;
        InterfaceRef<IExporterParamContainer> children = multiGroup->GetChildParams();
        if (!children)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParam> param;
        children->FindParam(param, identifier, true);
        if (!param)
            return 0;
        InterfaceRef<IExporterParam> parent = param->GetParentParam();
        if (!parent || parent->GetType() == IExporterParam::Type_multiGroup) {
            Held<IVPropertyVault> vault(FindLeafVault(id, nullptr));
            if (!vault)
                return 0;
            SetCurrentVault(vault.p);
        } else {
            const VUInt32 groupID = ParseID(parent->GetIdentifier());
            for (IVPostEncodeCmd* command : mCommands) {
                Held<IVPropertyVault> vault(VaultOf(command));
                SetCurrentVault(vault.p);
                if (vault && HoldsGroup(vault.p, groupID))
                    break;
            }
        }
        Held<IVProperty> property(FindProperty(mCurrentVault, id));
        if (!property)
            return 0;
        VResult r = 0;
        Held<IVCmdButtonProperty> button(QueryFace<IVCmdButtonProperty>(property.p, &r));
        if (!button)
            return 0;
        VUInt32 status = 0;
        VResult clicked;
        try {
            clicked = button->ButtonClicked(&StoreClickStatus, &status);
        } catch (...) {
            clicked = kErrorUnknown;
        }
        if (clicked != 0)
            return 0;
        IVServicesManager* services = nullptr;
        if (mEngine == nullptr || mEngine->GetServicesManager(&services) != 0 || services == nullptr)
            return 0;
        void* out = nullptr;
        if (services->AcquireService(kVErrorManagerServiceName, 0, &out) == 0 && out != nullptr) {
            auto* errors = static_cast<IVErrorManager*>(out);
            const VResult last = errors->GetLastError();
            VUInt32 length = 0;
            errors->GetErrorString(last, &length, nullptr);
            std::vector<VUnicode> buffer(static_cast<std::size_t>(length) * 2 + 2, 0);
            errors->GetErrorString(last, &length, buffer.data());
            PostEncoderEvent event;
            event.kind = EventKindForClickStatus(status);
            event.title = Localized("$$$/PostEncoder/ErrorEventTitle=Tollan Reelmill");
            event.text = buffer.data();
            {
                PostEncoderEventMessage message(event);
                QDR::StationUtils::BroadcastMessage(QDR::StationID(kEventStationName), message);
            }
            services->ReleaseService(kVErrorManagerServiceName, 0, &out);
        }
        services->Release();
        return 0;
    } catch (const QVT::QVTVRException& e) {
        return static_cast<int32_t>(e.code);
    } catch (const QVT::QVTException&) {
        return static_cast<int32_t>(kErrorUnknown);
    }
}

unsigned char PostEncoder::OnPropertiesChanged(IVProperty*, IVProperty*, CModifiedPropIterator* modified, void* context,
                                               VUInt32 kind)
{
    if (kind != 1 || modified == nullptr || context == nullptr)
        return 1;
    try {
        IVProperty* first = nullptr;
        IVProperty* second = nullptr;
        VUInt32 value = 0;
        if (modified->GetFirstModifiedProperty(&first, &second, &value) != 0)
            return 0;
        auto* self = static_cast<PostEncoder*>(context);
        for (;;) {
            Held<IVProperty> a(first), b(second);
            IVProperty* named = b ? b.p : a.p;
            if (named != nullptr) {
                const VUInt32 id = PropertyID(named);
                Held<IVProperty> property(FindProperty(self->mCurrentVault, id));
                if (property) {
                    if (!self->mContainer)
                        throw QDR::NullInterfaceException();
                    InterfaceRef<IExporterParam> param;
                    self->mContainer->FindParam(param, IDText(id), true);
                    if (param) {
                        InterfaceRef<IExporterParam> multiGroup = param->GetParentParam();
                        while (multiGroup && multiGroup->GetType() != IExporterParam::Type_multiGroup)
                            multiGroup = multiGroup->GetParentParam();
                        if (value & 0x1)
                            SetFromProperty(param, property.p);
                        if (multiGroup)
                            Zq::ChangedParamUtils::AddChangedParamToList(
                                self->mChanged, self->mContainer, param, multiGroup->GetIdentifier(),
                                param->GetIdentifier(), false, self->mChangedCount);
                    }
                }
            }
            first = second = nullptr;
            if (modified->GetNextModifiedProperty(&first, &second, &value) != 0)
                break;
        }
    } catch (...) {
        // Nothing crosses back into the plug-in.
    }
    return 1;
}

uint32_t PostEncoder::Execute()
{
    const FileList paths = mOutputFiles;
    if (!mContainer)
        throw QDR::NullInterfaceException();
    const auto& params = mContainer->GetParams();
    if (params.empty() || !params.front())
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParamContainer> children = params.front()->GetChildParams();
    if (!children)
        throw QDR::NullInterfaceException();
    bool failed = false;
    VResult firstFailure = 0;
    std::vector<bool> ran(mCommands.size(), false);
    // Copied: a command may change the container while it runs.
    const IExporterParamContainer::ParamList list = children->GetParams();
    for (const InterfaceRef<IExporterParam>& param : list) {
        if (!param)
            throw QDR::NullInterfaceException();
        // Only a group names a command; a leaf with the same number does not.
        if (param->GetType() != IExporterParam::Type_group || param->IsDisabled())
            continue;
        size_t index = 0;
        IVPostEncodeCmd* command = nullptr;
        try {
            command = FindGroupCommand(ParseID(param->GetIdentifier()), &index);
        } catch (const QVT::QVTVRException& e) {
            // A vault that cannot be searched is a failure of the run, not
            // an exception for the engine.
            if (!failed) {
                failed = true;
                firstFailure = e.code;
            }
            continue;
        }
        // A command with several groups still runs once.
        if (command == nullptr || ran[index])
            continue;
        ran[index] = true;
        VResult result;
        try {
            unsigned char takesFiles = 0;
            VUInt32 count = 1;
            command->QueryFileHandling(0, 0, &takesFiles, &count);
            if (takesFiles != 0) {
                for (const std::u16string& path : paths)
                    command->AddOutputFile(1, path.c_str());
                OperationProgressMessage message(Localized("$$$/QVT/Encoder/UploadingToFtp=Uploading to FTP server..."),
                                                 0.0f, false);
                QDR::StationUtils::PostMessageToUIThread(mStation, message, false);
            }
            result = command->Execute();
        } catch (...) {
            result = kErrorUnknown;
        }
        try {
            command->CleanUp();
        } catch (...) {
        }
        // Every command runs; the first failure is the one reported.
        if (result != 0 && !failed) {
            failed = true;
            firstFailure = result;
        }
    }
    if (!failed)
        return 0;
    std::u16string text;
    if (firstFailure == kFTPUploadFailure)
        text = Localized("$$$/QVT/Codec/Common/PostEncodeCmd_FTP_Failure=FTP of encoded files failed as QVT could "
                         "not connect to the remote server. Please check the settings and try again later.");
    else
        text = ErrorManagerText(firstFailure);
    Zq::SDKErrors::SetSDKErrorString(text);
    return kPostEncodeFailed;
}

} // namespace AfterJobHost
