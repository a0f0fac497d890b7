// The session's parameter operations behind the Param suite: the tree of
// multi-groups, groups and parameters a plug-in builds and reads.
#include <cstring>
#include <utility>

#include "QDR/StringUtils.h"
#include "writerhost/ExporterParamContainer.h"

#include "ExporterImpl.h"

namespace Zq {

using Kvx::IExporterParam;
using Kvx::ParamValue;
using QDR::InterfaceRef;

namespace {

// Builds, edits and reads a tree whose top level holds multi-groups identified by their number
// written as text. Most operations find a node through FindMultiGroup or FindParam, obtain its
// editor interface through EditorOf, and move values in typed ParamValue holders chosen by the
// parameter's type. A multi-group must exist before groups or parameters can be added beneath it.
// ChangeParam, PruneParamGroup and AddConstrainedValuePair also enter their edits in the session's
// change list. A missing node usually gives 0 without any effect, while a missing container throws
// and is turned into a failure code by the suite wrapper.
UTF16String FromNarrow(const char* text, size_t capacity = 4096)
{
    if (!text)
        return {};
    return QDR::StringUtils::CodePageMultiByteToUnicode16(std::string_view(text, strnlen(text, capacity)));
}

// Reads up to the terminator or `capacity` units, whichever comes first. For a 256-unit record
// field without a terminator this yields 256 characters and never reads past the field.
UTF16String FromWide(const exUnichar* text, size_t capacity)
{
    if (!text)
        return {};
    size_t n = 0;
    while (n < capacity && text[n] != 0)
        ++n;
    return UTF16String(reinterpret_cast<const char16_t*>(text), n);
}

// Parameters are read through IExporterParam and changed through the editor interface of the same
// object. The result is never null, which is why callers use it without a check; the exception
// ends in WithSession as a failure code.
InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const InterfaceRef<IExporterParam>& p)
{
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(p);
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

// Values come by value and ranges go back as a pair: the plug-in records
// are packed, so their fields are never bound to references.
template <class T>
void Set(Kvx::IExporterParamEditor& e, T v)
{
    ParamValue<T> h(v);
    e.SetValue(&h);
}
template <class T>
void SetRange(Kvx::IExporterParamEditor& e, T lo, T hi)
{
    ParamValue<T> a(lo), b(hi);
    e.SetMinMax(&a, &b);
}
template <class T>
T Get(IExporterParam& p)
{
    // The holder starts at the type's default, so the result is defined even if GetValue leaves it
    // unchanged.
    ParamValue<T> h{T()};
    p.GetValue(&h);
    return h.GetValue();
}
template <class T>
std::pair<T, T> GetRange(IExporterParam& p)
{
    // Both ends start at the default for the same reason, and they are returned by value so
    // callers can copy them into packed fields.
    ParamValue<T> a{T()}, b{T()};
    p.GetMinMax(&a, &b);
    return {a.GetValue(), b.GetValue()};
}

// Plug-in numbering of parameter types: 8 and 9 swapped against the host's.
int32_t HostType(uint32_t pluginType)
{
    if (pluginType == exParamType_arbData)
        return IExporterParam::Type_arbitrary;
    if (pluginType == exParamType_group)
        return IExporterParam::Type_group;
    // The remaining numbers agree on both sides. Anything outside 1 to 11, such as 0 or 12,
    // becomes undefined. The two swapped types have to be tested first, since they lie inside this
    // range and would otherwise pass through unchanged.
    return pluginType >= 1 && pluginType <= 11 ? int32_t(pluginType) : IExporterParam::Type_undefined;
}
// The inverse of HostType, for types reported back to the plug-in. A host type with no plug-in
// number gives 0xFFFFFFFF.
uint32_t PluginType(int32_t hostType)
{
    if (hostType == IExporterParam::Type_arbitrary)
        return exParamType_arbData;
    if (hostType == IExporterParam::Type_group)
        return exParamType_group;
    return hostType >= 1 && hostType <= 11 ? uint32_t(hostType) : 0xFFFFFFFFu;
}

// Copies the value, and the range for numeric and tick types, from a plug-in record. The
// parameter's own type selects the union member to read, so the type must be set before this runs
// and the record must have been filled for that type.
void WriteValues(IExporterParam& p, const exParamValueRec& rec)
{
    auto e = EditorOf(InterfaceRef<IExporterParam>(&p));
    switch (p.GetType()) {
    // Booleans travel in the integer member, and any nonzero number counts as true.
    case IExporterParam::Type_bool: Set<bool>(*e, rec.value.intValue != 0); break;
    case IExporterParam::Type_int:
        Set<int32_t>(*e, rec.value.intValue);
        SetRange<int32_t>(*e, rec.rangeMin.intValue, rec.rangeMax.intValue);
        break;
    case IExporterParam::Type_float:
        Set<double>(*e, rec.value.floatValue);
        SetRange<double>(*e, rec.rangeMin.floatValue, rec.rangeMax.floatValue);
        break;
    case IExporterParam::Type_ticksRate:
    case IExporterParam::Type_ticksTime:
        Set<int64_t>(*e, rec.value.timeValue);
        SetRange<int64_t>(*e, rec.rangeMin.timeValue, rec.rangeMax.timeValue);
        break;
    case IExporterParam::Type_string: Set<UTF16String>(*e, FromWide(rec.paramString, 256)); break;
    case IExporterParam::Type_point:
        Set<ParamPoint>(*e, ParamPoint(rec.value.pointValue.x, rec.value.pointValue.y));
        break;
    // Groups, arbitrary data and other types have no value in the record, so nothing is written
    // for them.
    default: break;
    }
}

} // namespace

// Returns an empty reference when no multi-group has this number, but throws when the session has
// no parameter container at all.
InterfaceRef<IExporterParam> Exporter::FindMultiGroup(uint32_t index)
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> group;
    // The number is the identifier: index 2 looks for the node named "2", the same text
    // AddMultiGroup gives it.
    mParams->FindParam(group, zereviz::utility::NumberToString(int32_t(index)), false);
    return group;
}

// Searches only inside one multi-group, so equal identifiers in different multi-groups stay apart.
// An unknown multi-group or identifier gives an empty reference, while a multi-group without a
// child list throws.
InterfaceRef<IExporterParam> Exporter::FindParam(uint32_t index, const char* identifier)
{
    InterfaceRef<IExporterParam> group = FindMultiGroup(index);
    if (!group)
        return {};
    auto children = group->GetChildParams();
    if (!children)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> found;
    children->FindParam(found, FromNarrow(identifier), true);
    return found;
}

// `group` is the multi-group's number as text. Prunes pass `groupChange` as true, and an empty
// identifier then stands for the whole multi-group.
void Exporter::RecordChange(const UTF16String& group, const UTF16String& identifier, bool groupChange)
{
    ChangedParamUtils::AddChangedParamToList(mChangedParams, mParams, {}, group, identifier, groupChange, mChangeCount);
}

void Exporter::SetParamsVersion(uint32_t version)
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    mParams->SetContainedParamsVersion(version);
}

uint32_t Exporter::GetParamsVersion()
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    return mParams->GetContainedParamsVersion();
}

int32_t Exporter::AddMultiGroup(uint32_t& index)
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    // The count before the addition becomes the new number: with multi-groups 0 and 1 present, the
    // next is 2. The caller's index is written before creation, so it is set even when -1 is
    // returned.
    index = uint32_t(mParams->GetParamCount());
    auto factory = GetExporterParamFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> group;
    factory->FindOrCreateMultiGroup(group, mParams, zereviz::utility::NumberToString(index));
    return group ? 0 : -1;
}

// A missing record, multi-group or parent gives 0 with nothing added, the same answer as success.
// A plug-in must therefore create the parent group first.
int32_t Exporter::AddParam(uint32_t index, const char* parent, const exNewParamRec* rec, bool version1)
{
    if (!rec)
        return 0;
    InterfaceRef<IExporterParam> group = FindMultiGroup(index);
    if (!group || !group->GetChildParams())
        return 0;
    InterfaceRef<IExporterParam> place;
    // The parent is looked up among the multi-group's children. A null parent becomes an empty
    // identifier and does not fall back to the multi-group itself, unlike in AddParamGroup.
    group->GetChildParams()->FindParam(place, FromNarrow(parent), true);
    if (!place || !place->GetChildParams())
        return 0;
    auto factory = GetExporterParamFactory();
    InterfaceRef<IExporterParam> param;
    // The type is fixed at creation, in host numbering. WriteValues below depends on it to choose
    // the union member.
    factory->CreateParam(param, uint32_t(HostType(rec->paramType)), place);
    if (!param)
        return 0;
    auto e = EditorOf(param);
    e->SetName(FromWide(rec->name, 256));
    // The limit is the size of the record's array, so an identifier that fills it without a
    // terminator is still read within bounds.
    e->SetIdentifier(FromNarrow(rec->identifier, sizeof(rec->identifier)));
    e->SetIsDisabled(rec->paramValues.disabled != 0);
    e->SetIsHidden(rec->paramValues.hidden != 0);
    const uint32_t f = rec->flags;
    // Version 1 treats the flags word as a single kind and compares it whole; later versions test
    // separate bits. A word of 3 matches both bit 1 and bit 2 in the later form, but in version 1
    // it matches only a kind equal to 3.
    auto has = [&](uint32_t bit, uint32_t kind) { return version1 ? f == kind : (f & bit) != 0; };
    e->SetIsIndependant(has(exParamFlag_independant, exParamKind1_independant));
    e->SetIsPassword(has(exParamFlag_password, exParamKind1_password));
    e->SetIsMultiLine(has(exParamFlag_multiLine, exParamKind1_multiLine));
    e->SetIsFilePathString(has(exParamFlag_filePath, exParamKind1_filePath));
    e->SetIsOptionalParam(has(exParamFlag_optional, exParamKind1_optional));
    WriteValues(*param, rec->paramValues);
    // The type is read back from the parameter because the record uses plug-in numbering. The
    // slider setting is applied only to int and float parameters.
    const int32_t type = param->GetType();
    if (type == IExporterParam::Type_int || type == IExporterParam::Type_float)
        e->SetIsSlider(has(exParamFlag_slider, exParamKind1_slider));
    return 0;
}

int32_t Exporter::AddParamGroup(uint32_t index, const char* parent, const char* identifier, const exUnichar* name,
                                uint32_t paramPair)
{
    InterfaceRef<IExporterParam> group = FindMultiGroup(index);
    if (!group || !group->GetChildParams())
        return 0;
    // The multi-group is the default place, used when no parent is given and also when the named
    // parent cannot be found.
    InterfaceRef<IExporterParam> place = group;
    if (parent) {
        InterfaceRef<IExporterParam> found;
        group->GetChildParams()->FindParam(found, FromNarrow(parent), true);
        if (found)
            place = found;
    }
    const UTF16String id = FromNarrow(identifier);
    if (auto children = place->GetChildParams()) {
        InterfaceRef<IExporterParam> existing;
        children->FindParam(existing, id, false);
        // A group that already exists at this place is left alone: its name and pair setting keep
        // their values and the call still answers 0. Repeating the call is therefore harmless but
        // cannot rename a group.
        if (existing)
            return 0;
    }
    InterfaceRef<IExporterParam> made;
    GetExporterParamFactory()->FindOrCreateGroup(made, place, id);
    auto e = EditorOf(made);
    e->SetName(FromWide(name, 4096));
    e->SetIsParamPairGroup(paramPair != 0);
    return 0;
}

// Replaces the value, range and state flags of an existing parameter; its name, identifier and
// type stay as they are. An unknown parameter or a null record gives 0 with no change recorded.
int32_t Exporter::ChangeParam(uint32_t index, const char* identifier, const exParamValueRec* rec)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    if (!p || !rec)
        return 0;
    auto e = EditorOf(p);
    WriteValues(*p, *rec);
    e->SetIsHidden(rec->hidden != 0);
    e->SetIsDisabled(rec->disabled != 0);
    e->SetIsOptionalParamEnabled(rec->optionalParamEnabled != 0);
    // Recorded after the edits are done, under the multi-group's number as text and the identifier
    // the plug-in passed.
    RecordChange(zereviz::utility::NumberToString(int32_t(index)), FromNarrow(identifier), false);
    return 0;
}

// Unlike most operations here, this one answers -1 for a missing parameter, which the suite turns
// into kFail. `rec` must not be null; the suite checks that and clears the record beforehand.
int32_t Exporter::GetParamValue(uint32_t index, const char* identifier, exParamValueRec* rec)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    if (!p)
        return -1;
    switch (p->GetType()) {
    case IExporterParam::Type_bool: rec->value.intValue = Get<bool>(*p) ? 1 : 0; break;
    case IExporterParam::Type_int: {
        rec->value.intValue = Get<int32_t>(*p);
        // The range is taken into locals and then assigned, because the packed fields cannot be
        // bound to references.
        const auto [lo, hi] = GetRange<int32_t>(*p);
        rec->rangeMin.intValue = lo;
        rec->rangeMax.intValue = hi;
        break;
    }
    case IExporterParam::Type_float: {
        rec->value.floatValue = Get<double>(*p);
        const auto [lo, hi] = GetRange<double>(*p);
        rec->rangeMin.floatValue = lo;
        rec->rangeMax.floatValue = hi;
        break;
    }
    case IExporterParam::Type_ticksRate:
    case IExporterParam::Type_ticksTime: {
        rec->value.timeValue = Get<int64_t>(*p);
        const auto [lo, hi] = GetRange<int64_t>(*p);
        rec->rangeMin.timeValue = lo;
        rec->rangeMax.timeValue = hi;
        break;
    }
    case IExporterParam::Type_string: {
        // The string area holds 255 characters and the terminator; a longer
        // text is cut there.
        const UTF16String text = Get<UTF16String>(*p);
        const size_t n = std::min<size_t>(text.size(), 255);
        std::memcpy(rec->paramString, text.data(), n * sizeof(char16_t));
        // `n` is at most 255, so the terminator always falls inside the 256-unit area. A text of
        // 300 characters is cut to 255 with the terminator at index 255.
        rec->paramString[n] = 0;
        break;
    }
    case IExporterParam::Type_point: {
        const ParamPoint pt = Get<ParamPoint>(*p);
        rec->value.pointValue.x = pt.x;
        rec->value.pointValue.y = pt.y;
        break;
    }
    // For other types only the three state flags below are filled in, and the value keeps the
    // zeros the suite put there.
    default: break;
    }
    rec->hidden = p->IsHidden() ? 1 : 0;
    rec->disabled = p->IsDisabled() ? 1 : 0;
    rec->optionalParamEnabled = p->IsOptionalParamEnabled() ? 1 : 0;
    return 0;
}

int32_t Exporter::GetParamType(uint32_t index, const char* identifier, uint32_t* type)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    // For an unknown parameter `type` stays untouched although the result is 0, so a caller that
    // must tell the difference has to preset it.
    if (p && type)
        *type = PluginType(p->GetType());
    return 0;
}

// Works at one of three scopes: index 0xFFFFFFFF covers the top-level groups, a valid index with
// an empty or null identifier covers that multi-group, and an index with an identifier covers a
// single group inside it.
int32_t Exporter::PruneParamGroup(uint32_t index, const char* identifier)
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    if (index == 0xFFFFFFFFu) {
        // `items` is a separate copy of the list, so the loop does not iterate over the
        // container's own storage while pruning.
        const auto items = mParams->GetParams();
        for (const auto& item : items) {
            if (item && item->GetType() == IExporterParam::Type_group) {
                PruneExporterParamContainerToGroups(item->GetChildParams());
                RecordChange(item->GetIdentifier(), UTF16String(), true);
            }
        }
        return 0;
    }
    InterfaceRef<IExporterParam> group = FindMultiGroup(index);
    if (!group)
        return 0;
    const UTF16String key = zereviz::utility::NumberToString(int32_t(index));
    const UTF16String id = FromNarrow(identifier);
    if (!id.empty()) {
        InterfaceRef<IExporterParam> target = FindParam(index, identifier);
        // An identifier that is unknown or names something other than a group leaves the tree
        // unchanged and records nothing.
        if (target && target->GetType() == IExporterParam::Type_group) {
            PruneExporterParamContainerToGroups(target->GetChildParams());
            RecordChange(key, id, true);
        }
    } else {
        PruneExporterParamContainerToGroups(group->GetChildParams());
        RecordChange(key, UTF16String(), true);
    }
    return 0;
}

int32_t Exporter::SetParamName(uint32_t index, const char* identifier, const exUnichar* name)
{
    if (auto p = FindParam(index, identifier))
        EditorOf(p)->SetName(FromWide(name, 4096));
    return 0;
}

int32_t Exporter::AddConstrainedValuePair(uint32_t index, const char* identifier, const void* value,
                                          const exUnichar* name)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    if (!p)
        return 0;
    auto e = EditorOf(p);
    const UTF16String text = FromWide(name, 4096);
    if (value) {
        // The value type decides how many bytes are read from `value`: 4 for an int, 8 for an
        // int64 or double, and 8 for a point. The plug-in's buffer must match the parameter, as
        // nothing else describes its size.
        switch (p->GetValueType()) {
        case Kvx::kValueType_Int: {
            ParamValue<int32_t> h(*static_cast<const int32_t*>(value));
            e->AddConstrainedValuePair(&h, text);
            break;
        }
        case Kvx::kValueType_Int64: {
            int64_t v;
            std::memcpy(&v, value, sizeof v);
            ParamValue<int64_t> h(v);
            e->AddConstrainedValuePair(&h, text);
            break;
        }
        case Kvx::kValueType_Double: {
            double v;
            std::memcpy(&v, value, sizeof v);
            ParamValue<double> h(v);
            e->AddConstrainedValuePair(&h, text);
            break;
        }
        case Kvx::kValueType_Point: {
            // A point arrives as two consecutive 32-bit integers, x first and then y.
            int32_t xy[2];
            std::memcpy(xy, value, sizeof xy);
            ParamValue<ParamPoint> h(ParamPoint(xy[0], xy[1]));
            e->AddConstrainedValuePair(&h, text);
            break;
        }
        default: break;
        }
    }
    // Reached for any parameter that was found, including when `value` is null or its type is
    // unsupported and no pair was added.
    RecordChange(zereviz::utility::NumberToString(int32_t(index)), FromNarrow(identifier), false);
    return 0;
}

int32_t Exporter::ClearConstrainedValues(uint32_t index, const char* identifier)
{
    if (auto p = FindParam(index, identifier))
        EditorOf(p)->ClearConstrainedValues();
    return 0;
}

uint32_t Exporter::GetConstrainedValueCount(uint32_t index, const char* identifier)
{
    auto p = FindParam(index, identifier);
    // A missing parameter looks the same as one without constrained values: both give 0.
    return p ? uint32_t(p->GetConstrainedValueCount()) : 0;
}

// Copies one list entry into the caller's buffer, which needs 4 bytes for an int and 8 for a
// float, tick value or point. Other types, such as bool and string, write nothing and still give
// 0, as does a missing parameter.
int32_t Exporter::GetConstrainedValue(uint32_t index, const char* identifier, uint32_t ordinal, void* value)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    if (!p || !value)
        return 0;
    switch (p->GetType()) {
    case IExporterParam::Type_int: {
        ParamValue<int32_t> h;
        p->GetConstrainedValue(ordinal, &h);
        const int32_t v = h.GetValue();
        // `value` is untyped, so the bytes are copied and no alignment is assumed for the
        // plug-in's buffer.
        std::memcpy(value, &v, sizeof v);
        break;
    }
    case IExporterParam::Type_float: {
        ParamValue<double> h;
        p->GetConstrainedValue(ordinal, &h);
        const double v = h.GetValue();
        std::memcpy(value, &v, sizeof v);
        break;
    }
    case IExporterParam::Type_ticksRate:
    case IExporterParam::Type_ticksTime: {
        ParamValue<int64_t> h;
        p->GetConstrainedValue(ordinal, &h);
        const int64_t v = h.GetValue();
        std::memcpy(value, &v, sizeof v);
        break;
    }
    case IExporterParam::Type_point: {
        ParamValue<ParamPoint> h;
        p->GetConstrainedValue(ordinal, &h);
        // Written in the layout that AddConstrainedValuePair reads: x, then y, 32 bits each.
        const int32_t xy[2] = {h.GetValue().x, h.GetValue().y};
        std::memcpy(value, xy, sizeof xy);
        break;
    }
    default: break;
    }
    return 0;
}

// Meant to be called twice: for 10 bytes of data, a null buffer sets the size to 10 and gives 0,
// after which a 10-byte buffer receives the data. A capacity of 4 also sets 10 but gives -1. An
// unknown parameter gives 0 and leaves the size as it was.
int32_t Exporter::GetArbData(uint32_t index, const char* identifier, uint32_t* size, void* buffer)
{
    InterfaceRef<IExporterParam> p = FindParam(index, identifier);
    if (!p)
        return 0;
    const std::vector<uint8_t> data = p->GetArbData();
    if (!size)
        return 0;
    // With a buffer, the size going in is its capacity: a buffer too small
    // for the data gets nothing, and the size tells what it needs.
    const uint32_t capacity = *size;
    *size = uint32_t(data.size());
    // Empty data skips the copy and the capacity test, so the call succeeds with a size of 0
    // whatever the buffer.
    if (buffer && !data.empty()) {
        if (capacity < data.size())
            return -1;
        std::memcpy(buffer, data.data(), data.size());
    }
    return 0;
}

int32_t Exporter::SetArbData(uint32_t index, const char* identifier, int32_t size, const void* data)
{
    if (auto p = FindParam(index, identifier)) {
        // A size of zero or less, or a null pointer, clears the stored data. Testing the signed
        // size first keeps a negative number out of the pointer arithmetic below. Otherwise the
        // bytes are copied into a new vector, so the plug-in's buffer is needed only during the
        // call.
        if (size < 1 || !data)
            EditorOf(p)->SetArbData({});
        else
            EditorOf(p)->SetArbData(
                std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size));
    }
    return 0;
}

uint32_t Exporter::GetMultiGroupCount()
{
    if (!mParams)
        throw QDR::NullInterfaceException();
    // This is also the number that the next AddMultiGroup will hand out; valid indexes are
    // expected to lie below it.
    return uint32_t(mParams->GetParamCount());
}

int32_t Exporter::SetConstrainedListIsOptional(uint32_t index, const char* identifier, bool flag)
{
    if (auto p = FindParam(index, identifier))
        EditorOf(p)->SetConstrainedListIsOptional(flag);
    return 0;
}

int32_t Exporter::GetConstrainedValueName(uint32_t index, const char* identifier, uint32_t ordinal, UTF16String& out)
{
    auto p = FindParam(index, identifier);
    // `out` is assigned in both cases, so a missing parameter replaces any earlier text with an
    // empty name.
    out = p ? p->GetConstrainedValueName(ordinal) : UTF16String();
    return 0;
}

} // namespace Zq
