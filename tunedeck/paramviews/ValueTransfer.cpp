// Each widget kind's update (parameter into widget) and apply (widget into
// parameter), the pop-ups built from a parameter's constrained list.
#include <cmath>
#include <cstring>

#include "ParamViewsInternal.h"
#include "qelcore/Localizer.h"
#include "qelmediatypes/FrameRate.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/Transcoder.h"
#include "writerhost/ExporterParams.h"

namespace QVT {

using namespace paramviews;
using Type = Kvx::IExporterParam::ParamType;

namespace {

// The label of the custom entry in both the extended pop-up and the ratio widget, so one localized
// string serves the two.
constexpr const char* kCustomText = "$$$/QVTTuneDeck/CustomString=Custom";
// UpdateRatioWidget leaves out the custom entry when the exporter module reports this class ID.
constexpr uint32_t kNoCustomRatioClass = 0x50324D58; // 'P2MX'

// These are the same three types that WriteListValue and CurrentOrdinal handle. A type added here
// but not there would pass the check in ApplyEnumWidget and still write nothing.
bool IsNumberType(int32_t type)
{
    return type == Type::Type_float || type == Type::Type_int || type == Type::Type_ticksRate;
}

// Position of the current value in the list, 0 when it is not there.
uint32_t CurrentOrdinal(Kvx::IExporterParam* param)
{
    // Starts at the value that the last line treats as "not in the list", so an ordinal passes
    // through unchanged and a miss becomes 0. A plain pop-up therefore falls back to its first
    // entry, while FillExEnum selects the custom entry for a value it cannot match.
    uint32_t ordinal = 0xFFFFFFFF;
    switch (param->GetType()) {
    case Type::Type_float: {
        Kvx::ParamValue<double> value(ValueOf<double>(param));
        ordinal = param->GetConstrianedValueOrdinal(&value);
        break;
    }
    case Type::Type_int: {
        Kvx::ParamValue<int32_t> value(ValueOf<int32_t>(param));
        ordinal = param->GetConstrianedValueOrdinal(&value);
        break;
    }
    case Type::Type_ticksRate: {
        Kvx::ParamValue<int64_t> value(ValueOf<int64_t>(param));
        ordinal = param->GetConstrianedValueOrdinal(&value);
        break;
    }
    // Types other than the three number types are not looked up, so a text list opens on its first
    // entry.
    default: return 0;
    }
    return ordinal == 0xFFFFFFFF ? 0 : ordinal;
}

// Writes the list value at `ordinal` for the number types.
void WriteListValue(Kvx::IExporterParam* param, uint32_t ordinal)
{
    // Pop-up entries carry a position, not a value, so the value is read back from the parameter's
    // own list in the type the parameter stores. For a float list 10, 20, 30, ordinal 2 writes
    // 30.0. Other types fall through and leave the parameter as it was.
    switch (param->GetType()) {
    case Type::Type_float: WriteValue(param, ConstrainedValue<double>(param, ordinal)); break;
    case Type::Type_int: WriteValue(param, ConstrainedValue<int32_t>(param, ordinal)); break;
    case Type::Type_ticksRate: WriteValue(param, ConstrainedValue<int64_t>(param, ordinal)); break;
    default: break;
    }
}

// Reads the value carried by a custom entry. The size has to match T exactly: a 4-byte payload
// asked for as a double returns false and leaves `out` alone, so the caller writes nothing.
// Copying with memcpy puts no alignment demand on the entry's data pointer.
template <class T>
bool ReadBytes(const PropertyExEnumItem& entry, T& out)
{
    if (!entry.data || entry.dataSize != sizeof(T))
        return false;
    std::memcpy(&out, entry.data, sizeof(T));
    return true;
}

// Fills the pop-up that accepts a value outside the list: one entry per listed value, then the
// custom entry, which is preloaded with the current value. ApplyEnumWidget reads both sorts of
// entry back.
void FillExEnum(IQVTExEnumPropertyWidget* widget, Kvx::IExporterParam* param)
{
    const int32_t type = param->GetType();
    const uint32_t n = uint32_t(param->GetConstrainedValueCount());
    // Index n is where the custom entry lands, after list entries 0 to n-1, so a value that
    // matches nothing selects it. With the list 24, 25, 30 and a current value of 29, `selected`
    // stays 3. If the list holds the value twice, the later position wins, as the loop does not
    // stop at a match.
    uint32_t selected = n;
    double currentDouble = 0;
    int32_t currentInt = 0;
    int64_t currentWide = 0, lastWide = 0;
    // Only the variable for the parameter's own type is loaded; the other two stay 0 and are not
    // looked at again.
    if (type == Type::Type_float)
        currentDouble = ValueOf<double>(param);
    else if (type == Type::Type_int)
        currentInt = ValueOf<int32_t>(param);
    else if (type == Type::Type_ticksRate)
        currentWide = ValueOf<int64_t>(param);

    for (uint32_t i = 0; i < n; ++i) {
        PropertyExEnumItem entry;
        entry.text = param->GetConstrainedValueName(i);
        entry.value = i;
        widget->AddItem(&entry, 0);
        if (type == Type::Type_float) {
            // The comparison is exact, so a value that differs from a listed one only by rounding
            // counts as custom.
            if (ConstrainedValue<double>(param, i) == currentDouble)
                selected = i;
        } else if (type == Type::Type_int) {
            if (ConstrainedValue<int32_t>(param, i) == currentInt)
                selected = i;
        } else if (type == Type::Type_ticksRate) {
            // Kept after the loop ends, so that the custom entry can start from the last listed
            // rate when the current one is 0.
            lastWide = ConstrainedValue<int64_t>(param, i);
            if (lastWide == currentWide)
                selected = i;
        }
    }

    PropertyExEnumItem custom;
    custom.text = zereviz::config::Localize(kCustomText);
    // This value lies outside the list ordinals 0 to n-1. Selection at the end goes by index,
    // which is n for this entry, so the two numbers differ on purpose: with three listed values
    // the index is 3 and the value 4.
    custom.value = n + 1;
    custom.isCustom = true;
    // Eight bytes hold the largest of the three number types. The dataSize set beside each copy
    // must equal the size ReadBytes expects for that type: 8 for double and int64_t, 4 for
    // int32_t.
    uint8_t bytes[8] = {};
    if (type == Type::Type_float) {
        std::memcpy(bytes, &currentDouble, 8);
        custom.dataSize = 8;
    } else if (type == Type::Type_int) {
        std::memcpy(bytes, &currentInt, 4);
        custom.dataSize = 4;
    } else if (type == Type::Type_ticksRate) {
        // Zero ticks per frame describes no frame rate, so the custom entry starts from the last
        // listed rate instead, or from the NTSC rate when the list is empty. Only the entry's
        // payload changes; the parameter keeps its 0.
        int64_t value = currentWide;
        if (value == 0)
            value = n > 0 ? lastWide : qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();
        std::memcpy(bytes, &value, 8);
        custom.dataSize = 8;
    }
    if (custom.dataSize)
        custom.data = bytes;
    widget->AddItem(&custom, 0);
    widget->SetSelectedIndex(selected);
}

} // namespace

// As yields nothing when the widget is of another kind, and the update then does nothing. The
// other update and apply functions here rely on the same test.
void UpdateBoolWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    const bool value = ValueOf<bool>(param);
    if (auto box = As<IQVTBoolPropertyWidget>(widget))
        box->SetValue(value);
}

void ApplyBoolWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    Contract(param != nullptr, "inParamRef!=NULL", __LINE__);
    Contract(widget != nullptr, "inWidget!=NULL", __LINE__);
    if (auto box = As<IQVTBoolPropertyWidget>(widget))
        WriteValue<bool>(param, box->GetValue());
}

void UpdateFileFolderWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    const zereviz::UTF16String path = ValueOf<zereviz::UTF16String>(param);
    if (auto chooser = As<IQVTFileFolderPropertyWidget>(widget)) {
        chooser->SetPath(path.c_str());
        chooser->SetButtonText(zereviz::config::Localize("$$$/QVTTuneDeck/FileFolderButtonText=Browse").c_str());
    }
}

void ApplyFileFolderWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    Contract(param != nullptr, "inParamRef", __LINE__);
    Contract(widget != nullptr, "inFileFolderWidget", __LINE__);
    if (auto chooser = As<IQVTFileFolderPropertyWidget>(widget)) {
        // A null path from the widget is stored as an empty string, so clearing the chooser clears
        // the parameter.
        const char16_t* path = chooser->GetPath();
        WriteValue(param, zereviz::UTF16String(path ? path : u""));
    }
}

// A button holds no value of its own, so only its caption and text are taken from the parameter,
// and there is no matching apply step.
void UpdateCmdButtonWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    NeedParam(param);
    if (auto button = As<IQVTCmdButtonPropertyWidget>(widget)) {
        button->SetButtonText(param->GetName().c_str());
        button->SetText(param->GetDescription().c_str());
    }
}

// Serves every parameter kind that has a list. The integer, floating, frame rate and string
// updates hand over to it when the parameter is constrained, and UpdateOptionalWidget does so for
// its inner widget.
void FillEnumWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    NeedParam(param);
    // The extended pop-up is tried before the plain one, in the same order as in ApplyEnumWidget,
    // so filling and reading back agree on what an entry holds.
    if (auto extended = As<IQVTExEnumPropertyWidget>(widget)) {
        FillExEnum(extended.get(), param);
        return;
    }
    auto popup = As<IQVTEnumPropertyWidget>(widget);
    if (!popup)
        return;
    // The state is set to 0 while the entries are replaced, which clears the visible and disabled
    // bits, and is then put back. A refill thus leaves the widget shown or disabled as it was.
    const uint32_t state = popup->GetState();
    popup->SetState(0);
    popup->RemoveAllItems();
    const uint64_t n = param->GetConstrainedValueCount();
    for (uint64_t i = 0; i < n; ++i) {
        PropertyEnumItem entry;
        entry.text = param->GetConstrainedValueName(uint32_t(i));
        // The entry's value is its position in the list; WriteListValue turns it back into the
        // real value.
        entry.value = uint32_t(i);
        popup->AddItem(&entry, 0);
    }
    popup->SetState(state);
    // The selection comes after the refill because the position refers to the new entries.
    popup->SetSelectedIndex(CurrentOrdinal(param));
}

// Writes the selected entry into the parameter. A listed entry is looked up by position, while a
// custom entry brings its own bytes, which are read according to the parameter's type.
void ApplyEnumWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    NeedParam(param);
    const int32_t type = param->GetType();
    if (auto extended = As<IQVTExEnumPropertyWidget>(widget)) {
        // With nothing selected the parameter keeps its value.
        PropertyExEnumItem* entry = extended->GetSelectedItem();
        if (!entry)
            return;
        if (!entry->isCustom) {
            WriteListValue(param, entry->value);
            return;
        }
        if (type == Type::Type_float) {
            double value = 0;
            if (ReadBytes(*entry, value))
                WriteValue(param, value);
        } else if (type == Type::Type_int) {
            int32_t value = 0;
            if (ReadBytes(*entry, value))
                WriteValue(param, value);
        } else if (type == Type::Type_ticksRate) {
            int64_t value = 0;
            if (ReadBytes(*entry, value))
                WriteValue(param, value);
        }
        // Reached also when the payload size did not fit or the type is not a number. In those
        // cases nothing has been written.
        return;
    }
    if (auto popup = As<IQVTEnumPropertyWidget>(widget)) {
        PropertyEnumItem* entry = popup->GetSelectedItem();
        // The plain pop-up has no custom entry, so a position is all it can deliver.
        if (entry && IsNumberType(type))
            WriteListValue(param, entry->value);
    }
}

void UpdateIntegerWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    Contract(param != nullptr, "inParamRef!=NULL", __LINE__);
    Contract(widget != nullptr, "inWidget!=NULL", __LINE__);
    // A constrained integer is shown as a pop-up, so the limits and the number field below apply
    // only to free values.
    if (param->HasConstrainedValues()) {
        FillEnumWidget(widget, param);
        return;
    }
    const int32_t value = ValueOf<int32_t>(param);
    Kvx::ParamValue<int32_t> low, high;
    param->GetMinMax(&low, &high);
    if (auto field = As<IQVTIntegerPropertyWidget>(widget)) {
        // Both limits are set before the value, so the new value is not met by the range left from
        // an earlier update.
        field->SetMinValue(low.GetValue());
        field->SetMaxValue(high.GetValue());
        field->SetValue(value);
    }
}

void UpdateStringWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    if (NeedParam(param)->HasConstrainedValues()) {
        FillEnumWidget(widget, param);
        return;
    }
    const zereviz::UTF16String text = ValueOf<zereviz::UTF16String>(param);
    if (auto field = As<IQVTStringPropertyWidget>(widget))
        field->SetText(text.c_str());
}

void ApplyStringWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    Contract(param != nullptr, "inParamRef", __LINE__);
    Contract(widget != nullptr, "inWidget", __LINE__);
    // The same test as in UpdateStringWidget, so that a widget filled as a list is also read as a
    // list.
    if (param->HasConstrainedValues()) {
        ApplyEnumWidget(param, widget);
        return;
    }
    if (auto field = As<IQVTStringPropertyWidget>(widget)) {
        // Null text counts as an empty string.
        const char16_t* text = field->GetText();
        WriteValue(param, zereviz::UTF16String(text ? text : u""));
    }
}

namespace {

// Range only when one of its ends is not 0, then the value, two decimals.
void SetFloatField(IQVTPropertyWidget* widget, double value, double low, double high)
{
    auto field = As<IQVTFloatingPropertyWidget>(widget);
    if (!field)
        return;
    // A range of 0 to 0 stands for "no limits given", and the field then keeps whatever limits it
    // had. A range of 0 to 100 or -10 to 0 is set, since one end differs from 0.
    if (low != 0 || high != 0) {
        field->SetMinValue(low);
        field->SetMaxValue(high);
    }
    field->SetValue(value);
    field->SetDecimalPlaces(2);
}

// Frame rate parameters store the length of a frame in ticks, while the field shows frames per
// second. ApplyFrameRateWidget makes the opposite conversion.
double FramesPerSecond(int64_t ticksPerFrame) { return qelmediatypes::FrameRate::Create(ticksPerFrame).GetValue(); }

} // namespace

void UpdateFloatingWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    if (NeedParam(param)->HasConstrainedValues()) {
        FillEnumWidget(widget, param);
        return;
    }
    const double value = ValueOf<double>(param);
    Kvx::ParamValue<double> low, high;
    param->GetMinMax(&low, &high);
    SetFloatField(widget, value, low.GetValue(), high.GetValue());
}

void ApplyFloatingWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    // Must test the same condition as UpdateFloatingWidget, because a constrained parameter sits
    // in a pop-up and has no number field to read.
    if (NeedParam(param)->HasConstrainedValues()) {
        ApplyEnumWidget(param, widget);
        return;
    }
    if (auto field = As<IQVTFloatingPropertyWidget>(widget))
        WriteValue<double>(param, field->GetValue());
}

void UpdateFrameRateWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    if (NeedParam(param)->HasConstrainedValues()) {
        FillEnumWidget(widget, param);
        return;
    }
    // Read as a 64-bit tick count, not as a double, although the widget is the same floating field
    // that plain floats use.
    const int64_t value = ValueOf<int64_t>(param);
    Kvx::ParamValue<int64_t> low, high;
    param->GetMinMax(&low, &high);
    SetFloatField(widget, FramesPerSecond(value), FramesPerSecond(low.GetValue()), FramesPerSecond(high.GetValue()));
}

void ApplyFrameRateWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    if (NeedParam(param)->HasConstrainedValues()) {
        ApplyEnumWidget(param, widget);
        return;
    }
    // The field holds frames per second, so the number is turned back into ticks per frame before
    // it is stored.
    if (auto field = As<IQVTFloatingPropertyWidget>(widget))
        WriteValue<int64_t>(param, qelmediatypes::FrameRate(field->GetValue()).GetTicksPerFrame());
}

// Refills the ratio list from the start, selects the entry equal to the current ratio, and adds a
// custom entry where the parameter allows one and the exporter module does not rule it out.
void UpdateRatioWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    Contract(param != nullptr, "inParamRef", __LINE__);
    Contract(widget != nullptr, "inWidget", __LINE__);
    auto ratio = As<IQVTRatioPropertyWidget>(widget);
    if (!ratio)
        return;
    ratio->RemoveAllItems();
    int32_t x = 1, y = 1;
    bool selected = false;
    // Stays 0 when there is no list, so the custom entry added below is then the entry with value
    // 0.
    uint32_t n = 0;
    if (param->HasConstrainedValues()) {
        n = uint32_t(param->GetConstrainedValueCount());
        for (uint32_t i = 0; i < n; ++i) {
            PropertyRatioItem entry;
            entry.text = param->GetConstrainedValueName(i);
            entry.value = i;
            ratio->AddItem(&entry, 0);
            const Zq::ParamPoint listed = ConstrainedValue<Zq::ParamPoint>(param, i);
            const Zq::ParamPoint current = ValueOf<Zq::ParamPoint>(param);
            x = current.x;
            y = current.y;
            // Ratios are compared as quotients with a small tolerance, so pairs that are not
            // reduced still match: 8:6 and 4:3 both give 1.333333. A current 1.85 against a listed
            // 1.777778 differs by about 0.07 and stays unmatched. Later matches replace earlier
            // ones.
            if (std::fabs(double(current.x) / double(current.y) - double(listed.x) / double(listed.y)) < 0.000001) {
                ratio->SetSelectedIndex(i);
                selected = true;
            }
        }
    }
    if (param->IsConstrainedListOptional()) {
        const boost::shared_ptr<Transcoder> transcoder = QVTDialog::GetTranscoder();
        // Without a transcoder or a module the custom entry is still offered; only a module with
        // the one class ID suppresses it.
        Zq::IExporterModuleRef module = transcoder ? transcoder->GetExporterModule() : Zq::IExporterModuleRef();
        if (!module || module->GetClassID() != kNoCustomRatioClass) {
            PropertyRatioItem custom;
            custom.text = zereviz::config::Localize(kCustomText);
            custom.value = n;
            custom.isCustom = true;
            custom.numerator = uint32_t(x);
            custom.denominator = uint32_t(y);
            ratio->AddItem(&custom, 0);
            // Here n is the custom entry's value, one past the last list position. It is selected
            // only when no listed ratio matched.
            if (!selected)
                ratio->SelectItemByValue(n);
        }
    }
    // Runs even when a listed ratio is selected, so the custom fields already hold the current
    // pair if the user switches to the custom entry.
    ratio->SetCustomRatio(uint32_t(x), uint32_t(y));
}

void ApplyRatioWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    if (!param || !widget)
        throw QVTNullArgumentException();
    auto ratio = As<IQVTRatioPropertyWidget>(widget);
    PropertyRatioItem* entry = ratio ? ratio->GetSelectedItem() : nullptr;
    if (!entry)
        return;
    // A custom entry stores the pair exactly as entered, without reducing it. Any other entry
    // stores the pair found in the list at its position.
    if (entry->isCustom)
        WriteValue(param, Zq::ParamPoint(int32_t(entry->numerator), int32_t(entry->denominator)));
    else
        WriteValue(param, ConstrainedValue<Zq::ParamPoint>(param, entry->value));
}

// Updates the on/off part of the wrapper first, then passes the value on to the widget inside it.
void UpdateOptionalWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param)
{
    NeedParam(param);
    auto wrapper = As<IQVTOptionalPropertyWidget>(widget);
    if (!wrapper)
        return;
    wrapper->SetOptionSet(param->IsOptionalParamEnabled());
    Held<IQVTPropertyWidget> inner;
    wrapper->GetInnerWidget(inner.out());
    if (!inner)
        return;
    // The list test comes before the type tests, in the order CreateWidgetPropertyItem uses to
    // choose the inner widget. Types other than integer and float have an inner widget only when
    // they carry a list.
    if (param->HasConstrainedValues())
        FillEnumWidget(inner.get(), param);
    else if (param->GetType() == Type::Type_int)
        UpdateIntegerWidget(inner.get(), param);
    else if (param->GetType() == Type::Type_float)
        UpdateFloatingWidget(inner.get(), param);
}

void ApplyOptionalWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget)
{
    NeedParam(param);
    auto wrapper = As<IQVTOptionalPropertyWidget>(widget);
    if (!wrapper)
        return;
    // The on/off state is written first and by itself. It is therefore stored even if fetching the
    // inner widget fails and throws, or if there is no inner widget.
    EditorOf(param)->SetIsOptionalParamEnabled(wrapper->IsOptionSet());
    Held<IQVTPropertyWidget> inner;
    const uint32_t code = wrapper->GetInnerWidget(inner.out());
    if (code != 0)
        throw QVTVRException(code);
    if (!inner)
        return;
    // The inner value is written whether or not the option is set, so a value entered while the
    // option is off is still stored.
    if (param->HasConstrainedValues())
        ApplyEnumWidget(param, inner.get());
    else if (param->GetType() == Type::Type_int)
        ApplyIntegerWidget(param, inner.get());
    else if (param->GetType() == Type::Type_float)
        ApplyFloatingWidget(param, inner.get());
}

} // namespace QVT
