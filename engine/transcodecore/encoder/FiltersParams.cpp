// The filter parameters: the parameter tree of the Gaussian blur, its
// read-back from a preset's container and the changes from the views.
#include "transcodecore/FiltersParams.h"

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "transcodecore/StandardFilters.h"

namespace TranscodeCore {

using Kvx::IExporterParam;
using ParamRef = QDR::InterfaceRef<IExporterParam>;
using ContainerRef = QDR::InterfaceRef<Kvx::IExporterParamContainer>;

namespace {

// Throws instead of returning an empty reference, so callers can chain a call on the result, as
// BuildParams does with SetName, without a check of their own.
QDR::InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const ParamRef& param)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param.Get_NoThrow());
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

zereviz::UTF16String Text(std::string_view key) { return zereviz::config::Localize(key); }

// Values are read only from parameters of the type this tree gives them:
// a container read from a preset file may hold anything.
bool ReadDouble(const ParamRef& param, double& out)
{
    // On a type mismatch, out keeps its earlier value. The callers pass members directly, so a
    // preset with a wrongly typed entry leaves the current setting in place.
    if (param->GetType() != IExporterParam::Type_float)
        return false;
    // The holder starts with the current value, so if GetValue writes nothing into it, the
    // assignment below gives out its own value back.
    Kvx::ParamValue<double> value(out);
    param->GetValue(&value);
    out = value.GetValue();
    return true;
}
bool ReadInt(const ParamRef& param, int32_t& out)
{
    if (param->GetType() != IExporterParam::Type_int)
        return false;
    Kvx::ParamValue<int32_t> value(out);
    param->GetValue(&value);
    out = value.GetValue();
    return true;
}

// Null has two causes that callers treat alike: the reference is empty because the filters are
// gone, or the object behind it is some other implementation of IStandardFilters.
StandardFilters* AsStandardFilters(const QDR::InterfaceRef<IStandardFilters>& filters)
{
    return dynamic_cast<StandardFilters*>(filters.Get_NoThrow());
}

} // namespace

FiltersParams::~FiltersParams()
{
    for (auto& entry : mGroupList)
        entry = nullptr;
    mGroupList.clear();
    mParams = nullptr;
    mStandardFilters.Reset();
}

// The pointer is returned without adding a reference here, and is null for any other id.
void* FiltersParams::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kFiltersParamsClassID ? static_cast<IFiltersParams*>(this) : nullptr;
}

QDR::Result FiltersParams::GetParams(ContainerRef& out)
{
    // Hands out the live container, not a copy. BuildParams replaces mParams with a new container,
    // so a caller that kept an earlier one still holds the old tree and has to ask again.
    out = mParams;
    return 0;
}

QDR::Result FiltersParams::AttachStandardFilters(QDR::InterfaceRef<QDR::QDRUnknown> standardFilters)
{
    // Only a weak reference is kept, so this object does not keep the filters alive and each use
    // has to upgrade it first. An object that cannot give weak references throws, while an empty
    // weak reference is reported by result code; in both cases no tree is built.
    auto capable = QDR::QueryInterfaceRef<QDR::IWeakReferenceCapable>(standardFilters.Get_NoThrow());
    if (!capable)
        throw QDR::NullInterfaceException();
    mStandardFilters = capable->GetWeakReference();
    if (mStandardFilters.IsEmpty())
        return kResultNoStandardFilters;
    BuildParams();
    return 0;
}

// Builds a whole new tree from the current members: container, multi-group, blur group, then the
// two values. mParams is assigned last, so an exception on the way leaves the previous tree in
// place.
void FiltersParams::BuildParams()
{
    auto containers =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(kExporterParamContainerFactoryClassID);
    auto factory = QDR::CreateClassInstanceRef<Kvx::IExporterParamFactory>(kExporterParamFactoryClassID);
    if (!containers || !factory)
        throw QDR::NullInterfaceException();
    ContainerRef container;
    containers->CreateContainer(container);
    if (!container)
        throw QDR::NullInterfaceException();

    ParamRef multiGroup;
    factory->FindOrCreateMultiGroup(multiGroup, container, kFiltersParamsMultiGroup);
    EditorOf(multiGroup)->SetName(Text("$$$/QVT/TranscodeCore/FiltersParams/FiltersTab=Filters"));

    ParamRef group;
    factory->FindOrCreateGroup(group, multiGroup, kGuasianBlurFilterGroup);
    auto groupEditor = EditorOf(group);
    groupEditor->SetName(Text("$$$/QVT/TranscodeCore/FiltersParams/GaussianBlurFilterName=Gaussian Blur"));
    // The group's disabled flag is the inverse of mBlurEnabled. SetFromParams and ParamChanged
    // turn it back with !IsDisabled(), so the three places must agree.
    groupEditor->SetIsDisabled(!mBlurEnabled);

    ParamRef blurriness;
    factory->CreateParam(blurriness, IExporterParam::Type_float, group);
    auto editor = EditorOf(blurriness);
    editor->SetName(Text("$$$/QVT/TranscodeCore/FiltersParams/Blurriness=Blurriness"));
    editor->SetDescription(
        Text("$$$/QVT/TranscodeCore/FiltersParams/BlurrinessDesc=Specify the amount of blurriness."));
    // SetFromParams and ParamChanged find the value by this identifier, not by its position or its
    // localized name.
    editor->SetIdentifier(kGuasianBlurFilterGroupBlurriness);
    Kvx::ParamValue<double> value(mBlurriness), low(0.0), high(50.0);
    editor->SetValue(&value);
    editor->SetMinMax(&low, &high);

    ParamRef dimension;
    factory->CreateParam(dimension, IExporterParam::Type_int, group);
    editor = EditorOf(dimension);
    editor->SetName(Text("$$$/QVT/TranscodeCore/FiltersParams/BlurDimension=Blur Dimension"));
    editor->SetDescription(Text("$$$/QVT/TranscodeCore/FiltersParams/BlurDimensionDesc=Specify the blur dimension."));
    editor->SetIdentifier(kGuasianBlurFilterGroupBlurDimension);
    Kvx::ParamValue<int32_t> current(mBlurDimension);
    editor->SetValue(&current);
    // The position in this array is the stored value: 0 is both directions, 1 horizontal, 2
    // vertical. Reordering the entries would change what a stored number means, and a new one
    // needs the loop bound below raised as well.
    const char* entries[] = {"$$$/QVT/TranscodeCore/FiltersParams/HorizontalandVertical=Horizontal and Vertical",
                             "$$$/QVT/TranscodeCore/FiltersParams/Horizontal=Horizontal",
                             "$$$/QVT/TranscodeCore/FiltersParams/Vertical=Vertical"};
    for (int32_t i = 0; i < 3; ++i) {
        Kvx::ParamValue<int32_t> entry(i);
        editor->AddConstrainedValuePair(&entry, Text(entries[i]));
    }
    mParams = container;
}

void FiltersParams::PushBlur(bool groupEnabled)
{
    // The upgraded reference is held in a local until the call is over, so the filters cannot
    // disappear while target is in use.
    auto filters = mStandardFilters.Upgrade<IStandardFilters>();
    StandardFilters* target = AsStandardFilters(filters);
    if (!target)
        throw QDR::NullInterfaceException();
    // Switching off sends 0.0 but leaves mBlurriness alone, so the amount comes back when the
    // group is enabled again.
    if (groupEnabled)
        target->SetGaussianBlur(true, mBlurriness, mBlurDimension);
    else
        target->SetGaussianBlur(false, 0.0, mBlurDimension);
}

QDR::Result FiltersParams::SetFromParams(ContainerRef container)
{
    // No container at all resets the blur to off, 0.0 and both directions. A container with no
    // parameters is different: the members stay as they are and only the tree is rebuilt.
    if (!container) {
        mBlurEnabled = false;
        mBlurriness = 0.0;
        mBlurDimension = 0;
    } else if (const auto& top = container->GetParams(); !top.empty() && top.front()) {
        // Only the first top-level parameter is looked at. It is taken to be the multi-group by
        // position, without comparing its identifier.
        ContainerRef groups = top.front()->GetChildParams();
        if (groups) {
            // A copy: the filters may be told of each value as it is read.
            const auto children = groups->GetParams();
            for (const ParamRef& group : children) {
                if (!group || group->GetIdentifier() != kGuasianBlurFilterGroup)
                    continue;
                const bool enabled = !group->IsDisabled();
                mBlurEnabled = enabled;
                ContainerRef values = group->GetChildParams();
                // A matching group without children still updates mBlurEnabled, but nothing is
                // sent to the filters.
                if (!values)
                    continue;
                const auto params = values->GetParams();
                for (const ParamRef& param : params) {
                    if (!param)
                        continue;
                    const zereviz::UTF16String id = param->GetIdentifier();
                    if (id == kGuasianBlurFilterGroupBlurriness)
                        ReadDouble(param, mBlurriness);
                    else if (id == kGuasianBlurFilterGroupBlurDimension)
                        ReadInt(param, mBlurDimension);
                    // Runs after each non-null parameter, so with blurriness listed first the
                    // filters get the new blurriness with the old dimension, then both new values.
                    // PushBlur throws without live filters, so they must be attached before a
                    // container with values is read.
                    PushBlur(enabled);
                }
            }
        }
    }
    // The caller's container is never adopted. Names, range and choices come from BuildParams and
    // only the values from the preset.
    BuildParams();
    return 0;
}

void FiltersParams::ParamChanged(zereviz::UTF16String identifier)
{
    if (!mParams)
        return;
    ParamRef multiGroup;
    mParams->FindParam(multiGroup, kFiltersParamsMultiGroup, false);
    if (!multiGroup)
        return;
    ParamRef changed;
    if (ContainerRef below = multiGroup->GetChildParams())
        below->FindParam(changed, identifier, true);
    auto filters = mStandardFilters.Upgrade<IStandardFilters>();
    StandardFilters* target = AsStandardFilters(filters);
    // Missing filters are ignored here, where PushBlur would throw. The return comes before any
    // member is touched, so such a change is not remembered either.
    if (!target || !changed)
        return;
    // The blur amount survives the switch. With 12.5 set, disabling sends (false, 0.0) and
    // enabling again sends (true, 12.5).
    if (identifier == kGuasianBlurFilterGroup) {
        mBlurEnabled = !changed->IsDisabled();
        if (mBlurEnabled)
            target->SetGaussianBlur(true, mBlurriness, mBlurDimension);
        else
            target->SetGaussianBlur(false, 0.0, mBlurDimension);
    } else if (identifier == kGuasianBlurFilterGroupBlurriness) {
        ReadDouble(changed, mBlurriness);
        target->SetGaussianBlur(true, mBlurriness, mBlurDimension);
    } else if (identifier == kGuasianBlurFilterGroupBlurDimension) {
        ReadInt(changed, mBlurDimension);
        target->SetGaussianBlur(true, mBlurriness, mBlurDimension);
    }
}

} // namespace TranscodeCore
