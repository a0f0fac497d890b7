// The plain-text parameter listing of the console commands.
#include <sstream>

#include "QDR/Params.h"
#include "writerhost/ParamDump.h"

namespace Zq {
namespace {

using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using Kvx::ParamValue;
using QDR::InterfaceRef;
using zereviz::UTF16OutputStream;
using zereviz::UTF16String;

const char16_t kTab[] = u"\t";
const char16_t kLineEnd[] = u"\r\n";

// The wide stream has no numeric facets here, so numbers are formatted by a
// narrow stream that takes the wide stream's format state.
template <class N>
void WriteNumber(UTF16OutputStream& out, N value)
{
    // The flags, precision and pending width come from the caller's stream, so a precision set
    // there also governs doubles here, and a bool prints as 1 or 0 unless boolalpha is set. The
    // fill character is not copied: with a width of 8, the value 42 becomes six spaces and "42".
    std::ostringstream narrow;
    narrow.flags(out.flags());
    narrow.precision(out.precision());
    narrow.width(out.width());
    narrow << value;
    // The padding is already part of the narrow text, so the width is used up here and does not
    // carry over to the next field.
    out.width(0);
    out << zereviz::utility::AsciiToUTF16(narrow.str());
}

// A count of zero or less writes nothing, so a top-level parameter starts at the left margin.
void Indent(UTF16OutputStream& out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        out << kTab;
}

// Writes the value columns, a tab after each. The type argument has to match the parameter's
// GetType, which the switch in DumpExporterParam sees to. An int of 5 in the range 0 to 10 gives
// "5", "0" and "10" with their tabs; without the range, just the "5".
template <class T>
void WriteValueFields(UTF16OutputStream& out, IExporterParam& param, bool withRange)
{
    ParamValue<T> value{T()};
    param.GetValue(&value);
    if constexpr (std::is_same_v<T, UTF16String>)
        out << value.GetValue();
    else
        WriteNumber(out, value.GetValue());
    out << kTab;
    // Settled at compile time: for strings the range code is not built at all, whatever withRange
    // says.
    if constexpr (!std::is_same_v<T, UTF16String>) {
        if (!withRange)
            return;
        ParamValue<T> min{T()}, max{T()};
        param.GetMinMax(&min, &max);
        WriteNumber(out, min.GetValue());
        out << kTab;
        WriteNumber(out, max.GetValue());
        out << kTab;
    }
}

// One entry of a parameter's list of permitted values, as value, tab and display name. The ordinal
// counts from zero.
template <class T>
void WriteChoice(UTF16OutputStream& out, IExporterParam& param, uint32_t ordinal)
{
    ParamValue<T> value{T()};
    param.GetConstrainedValue(ordinal, &value);
    WriteNumber(out, value.GetValue());
    out << kTab << param.GetConstrainedValueName(ordinal);
}

} // namespace

// The heading goes out before the container is checked, so a null container leaves the heading in
// the output and then throws.
void LogExporterParamContainer(const InterfaceRef<IExporterParamContainer>& container, UTF16OutputStream& out,
                               int32_t level)
{
    out << u"LOG -------------------------------------" << kLineEnd;
    DumpExporterParamContainer(container, out, level);
}

// Walks the tree depth first: a parameter's own line comes before its children, which are indented
// one tab deeper. A null container or a null entry throws, and the lines already written stay in
// the output.
void DumpExporterParamContainer(const InterfaceRef<IExporterParamContainer>& container, UTF16OutputStream& out,
                                int32_t level)
{
    if (!container)
        throw QDR::NullInterfaceException();
    const IExporterParamContainer::ParamList items = container->GetParams();
    for (const auto& param : items) {
        if (!param)
            throw QDR::NullInterfaceException();
        DumpExporterParam(container, out, level, param);
        const int32_t type = param->GetType();
        if (type == IExporterParam::Type_group || type == IExporterParam::Type_multiGroup) {
            InterfaceRef<IExporterParamContainer> children = param->GetChildParams();
            // A group without a child container is noted in the listing rather than thrown, so its
            // siblings are still listed.
            if (!children)
                out << u"<<<< bad param container:" << param->GetIdentifier() << u" >>>>\r\n";
            else
                DumpExporterParamContainer(children, out, level + 1);
        }
    }
}

// The columns are name, identifier, type word and value fields, then the optional marks. The
// container argument is unused; the parameter is checked again because this function can be called
// without the walk above.
void DumpExporterParam(const InterfaceRef<IExporterParamContainer>& /*container*/, UTF16OutputStream& out,
                       int32_t level, const InterfaceRef<IExporterParam>& paramRef)
{
    if (!paramRef)
        throw QDR::NullInterfaceException();
    IExporterParam& param = *paramRef;
    Indent(out, level);
    out << param.GetName() << kTab << param.GetIdentifier() << kTab;
    const int32_t type = param.GetType();
    // The type picks both the word and the C++ type used to read the value. Buttons, groups and
    // arbitrary data have no value columns, and an unknown type gets no word, but its marks are
    // still written.
    switch (type) {
    case IExporterParam::Type_bool:
        out << u"bool" << kTab;
        WriteValueFields<bool>(out, param, false);
        break;
    case IExporterParam::Type_int:
        out << u"int" << kTab;
        WriteValueFields<int32_t>(out, param, true);
        break;
    case IExporterParam::Type_float:
        out << u"float" << kTab;
        WriteValueFields<double>(out, param, true);
        break;
    case IExporterParam::Type_ticksRate:
        out << u"ticksRate" << kTab;
        WriteValueFields<int64_t>(out, param, true);
        break;
    case IExporterParam::Type_ticksTime:
        out << u"ticksTime" << kTab;
        WriteValueFields<int64_t>(out, param, true);
        break;
    case IExporterParam::Type_string:
        out << u"string" << kTab;
        WriteValueFields<UTF16String>(out, param, false);
        break;
    case IExporterParam::Type_button: out << u"button" << kTab; break;
    case IExporterParam::Type_group: out << u"Group" << kTab; break;
    case IExporterParam::Type_arbitrary: out << u"arbitrary" << kTab; break;
    case IExporterParam::Type_multiGroup: out << u"Multigroup" << kTab; break;
    default: break;
    }
    // These fields appear only when they apply, so their column is not fixed; a reader of the
    // listing has to go by the word or the "AUX=" prefix.
    if (param.IsSlider())
        out << u"Slider" << kTab;
    if (param.IsDisabled())
        out << u"DISABLED" << kTab;
    if (param.IsHidden())
        out << u"Hidden" << kTab;
    const UTF16String aux = param.GetAuxValue();
    if (!aux.empty())
        out << u"AUX=" << aux << kTab;
    const UTF16String auxType = param.GetAuxType();
    if (!auxType.empty())
        out << u"AUXTYP=" << auxType << kTab;
    if (param.HasConstrainedValues()) {
        // Ends the parameter's own line before the choices. With the line end after the loop, a
        // parameter with two choices takes four lines: its own, the two choices and an empty one.
        out << kLineEnd;
        const int32_t count = int32_t(param.GetConstrainedValueCount());
        for (int32_t i = 0; i < count; ++i) {
            Indent(out, level + 1);
            switch (type) {
            case IExporterParam::Type_int: WriteChoice<int32_t>(out, param, uint32_t(i)); break;
            case IExporterParam::Type_float: WriteChoice<double>(out, param, uint32_t(i)); break;
            case IExporterParam::Type_ticksRate:
            case IExporterParam::Type_ticksTime: WriteChoice<int64_t>(out, param, uint32_t(i)); break;
            default: break;
            }
            out << kLineEnd;
        }
    }
    out << kLineEnd;
}

} // namespace Zq
