/*
 * Ties one exporter parameter to one widget in a row of the list. CreateWidgetPropertyItem chooses
 * the widget kind from the parameter's type and list, hands the widget to a new row and fills it.
 * Refresh later refills that same widget, and NeedsRebuild tells when the parameter has come to
 * need another kind. Changes made by the user travel the other way, from the widget through the
 * change handler to the row. UpdateWidgetState comes last in both creating and refreshing, because
 * it replaces the whole visible and disabled state.
 */
#include "tunedeck/WidgetPropertyItem.h"

#include "ParamViewsInternal.h"
#include "tunedeck/Exceptions.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/Transcoder.h"

namespace QVT {

using namespace paramviews;
using Type = Kvx::IExporterParam::ParamType;

namespace {

constexpr uint32_t kStateVisible = 0x1;
constexpr uint32_t kStateDisabled = 0x2;

// The custom-value pop-up takes only these value kinds.
bool ExEnumTakesKind(uint32_t kind)
{
    return kind == kExEnumFloat || kind == kExEnumDouble || kind == kExEnumInt32 || kind == kExEnumFrameRate;
}

// Booleans and buttons keep their own control whatever list they carry,
// so the factory, the refresh, the change path and the kind check agree.
bool TakesListWidget(Kvx::IExporterParam* param)
{
    // Points are left out as well, since the ratio widget shows their list itself.
    const int32_t type = param->GetType();
    return type != Type::Type_point && type != Type::Type_bool && type != Type::Type_button &&
           param->HasConstrainedValues();
}

// A list that allows a value of its own gets the custom-value pop-up only
// for the value kinds that pop-up can hold; the others (text) take the
// plain pop-up, which shows the list and writes nothing back.
bool TakesExEnum(Kvx::IExporterParam* param)
{
    return TakesListWidget(param) && param->IsConstrainedListOptional() &&
           ExEnumTakesKind(ExEnumKindForParamType(param->GetType()));
}

// Turns a failure code into an exception. It is used for the extended pop-up and the button; for
// the other kinds a failed creation shows only as a null widget, which `take` detects.
void CheckCreated(uint32_t code)
{
    if (code != 0)
        throw QVTVRException(code);
}

} // namespace

uint32_t WidgetPropertyItem::WidgetPropertyItemChangeHandler::OnWidgetChanged(IQVTPropertyWidget* widget)
{
    // The handler points back to its row, and the row's destructor clears that pointer. A
    // notification without a row is answered with an error code.
    if (!mRow)
        return kResultNullArgument;
    return mRow->OnWidgetChanged(widget);
}

WidgetPropertyItem::WidgetPropertyItem(const QDR::StationID& station, boost::shared_ptr<Transcoder> transcoder)
    : mStation(station), mTranscoder(std::move(transcoder))
{
}

WidgetPropertyItem::~WidgetPropertyItem()
{
    mTranscoder.reset();
    // Gives up the reference the row took over in SetWidget when it was created.
    if (mWidget)
        mWidget->Release();
    mChangeHandler.mRow = nullptr;
}

float WidgetPropertyItem::GetLabelWidth() { return mWidget ? mWidget->GetLabelTextWidth() : 0.0f; }

void WidgetPropertyItem::SetLabelWidth(float width)
{
    if (mWidget)
        mWidget->SetLabelWidth(width);
}

void WidgetPropertyItem::Layout(uint32_t level, float top, float width)
{
    Contract(mWidget != nullptr, "mWidget!=NULL", __LINE__);
    mLevel = level;
    QVTRect rect{};
    // Each nesting level shifts the row 10 to the right, starting from 15, and the width is not
    // reduced to make up for it. At level 2 with a width of 300 the widget runs from 35 to 335.
    const float left = 15.0f + 10.0f * float(level);
    rect.left = left;
    rect.top = top;
    rect.right = left + width;
    rect.bottom = top + mWidget->GetHeight();
    mWidget->SetBounds(&rect);
}

// Measures the bounds the widget has now, whereas Layout asks the widget for its height to set
// them. A row without a widget takes no space.
float WidgetPropertyItem::GetHeight()
{
    if (!mWidget)
        return 0;
    QVTRect rect{};
    mWidget->GetBounds(&rect);
    return rect.bottom - rect.top;
}

float WidgetPropertyItem::GetControlRight()
{
    // Only integer widgets report a right edge; 0 tells the caller that this row has none to
    // offer.
    auto integer = As<IQVTIntegerPropertyWidget>(mWidget);
    return integer ? integer->GetControlRight() : 0.0f;
}

// Changes one bit and keeps the others, so showing a row does not enable it. UpdateWidgetState, by
// contrast, writes all bits anew.
void WidgetPropertyItem::SetStateBit(uint32_t bit, bool on)
{
    if (!mWidget)
        return;
    const uint32_t state = mWidget->GetState();
    mWidget->SetState(on ? state | bit : state & ~bit);
}

void WidgetPropertyItem::Show()
{
    // The base class records the shown flag that IsShown gives back later. Without it, the next
    // UpdateWidgetState would hide the widget again.
    PropertyItem::Show();
    SetStateBit(kStateVisible, true);
}

bool WidgetPropertyItem::IsDisabled() { return mWidget && (mWidget->GetState() & kStateDisabled) != 0; }

void WidgetPropertyItem::Hide()
{
    PropertyItem::Hide();
    SetStateBit(kStateVisible, false);
}

void WidgetPropertyItem::Enable() { SetStateBit(kStateDisabled, false); }
void WidgetPropertyItem::Disable() { SetStateBit(kStateDisabled, true); }

// Fills the existing widget from `param`. The kind of update is chosen by the parameter the widget
// was created for, because that one decided which widget exists; the values come from the
// parameter passed in. A null parameter is ignored and also returns 0.
uint32_t WidgetPropertyItem::Refresh(Kvx::IExporterParam* param)
{
    if (!param)
        return 0;
    Kvx::IExporterParam* made = UserParam(mWidget);
    if (!made)
        throw QDR::NullInterfaceException();
    // The optional test comes before the type, since an optional integer sits inside a wrapper and
    // is not an integer widget itself.
    if (made->IsOptionalParam()) {
        UpdateOptionalWidget(mWidget, param);
    } else {
        switch (made->GetType()) {
        case Type::Type_bool: UpdateBoolWidget(mWidget, param); break;
        case Type::Type_int: UpdateIntegerWidget(mWidget, param); break;
        case Type::Type_float: UpdateFloatingWidget(mWidget, param); break;
        case Type::Type_ticksRate: UpdateFrameRateWidget(mWidget, param); break;
        case Type::Type_string:
            if (param->IsFilePathString())
                UpdateFileFolderWidget(mWidget, param);
            else
                UpdateStringWidget(mWidget, param);
            break;
        case Type::Type_button: UpdateCmdButtonWidget(mWidget, param); break;
        case Type::Type_point: UpdateRatioWidget(mWidget, param); break;
        default: break;
        }
    }
    // Refreshing the value does not bring the state up to date, so a parameter that was just
    // disabled or hidden shows it only through this call.
    UpdateWidgetState(mWidget, param, IsShown());
    return 0;
}

// Compares the widget on screen with the kind the parameter calls for now. An integer that has
// gained a list while its row still holds a number field gives true, because the list test is made
// before the type test. Without a parameter there is nothing to compare, and the answer is false.
bool WidgetPropertyItem::NeedsRebuild()
{
    Kvx::IExporterParam* param = UserParam(mWidget);
    if (!param)
        return false;
    if (param->IsOptionalParam())
        return !Is<IQVTOptionalPropertyWidget>(mWidget);
    const int32_t type = param->GetType();
    if (type == Type::Type_bool)
        return !Is<IQVTBoolPropertyWidget>(mWidget);
    if (type == Type::Type_button)
        return !Is<IQVTCmdButtonPropertyWidget>(mWidget);
    if (TakesListWidget(param))
        return !Is<IQVTEnumPropertyWidget>(mWidget);
    switch (type) {
    case Type::Type_int: return !Is<IQVTIntegerPropertyWidget>(mWidget);
    case Type::Type_float:
    case Type::Type_ticksRate: return !Is<IQVTFloatingPropertyWidget>(mWidget);
    case Type::Type_string: return !Is<IQVTStringPropertyWidget>(mWidget);
    case Type::Type_point: return !Is<IQVTRatioPropertyWidget>(mWidget);
    default: return false;
    }
}

// Gives the value kind with which the extended pop-up is created. TakesExEnum checks the result
// against the kinds that pop-up can hold; 0 covers every type without one.
uint32_t ExEnumKindForParamType(int32_t type)
{
    switch (type) {
    case Type::Type_int: return 14;
    case Type::Type_float: return 9;
    case Type::Type_ticksRate: return 28;
    case Type::Type_string: return 5;
    default: return 0;
    }
}

// Returns false only for a known parameter whose list contains the special value paired with its
// identifier. For the identifier "32", a list with 99 in it gives false, and one without it gives
// true. The result is passed on when a plain pop-up is created.
bool ListHasNoSpecialEntry(Kvx::IExporterParam* param)
{
    struct Special {
        const char16_t* identifier;
        // Tells which type the list is read in: 64-bit when true, otherwise 32-bit.
        bool wide;
        int64_t value;
    };
    static constexpr Special kSpecials[] = {
        {u"KSTVVideoFPS", true, 256}, {u"KSTVVideoAspect", false, 9999},   {u"480", false, 10000},
        {u"32", false, 99},           {u"KSTVVideoFieldType", false, 999},
    };
    const zereviz::UTF16String identifier = NeedParam(param)->GetIdentifier();
    for (const Special& special : kSpecials) {
        if (identifier != special.identifier)
            continue;
        const uint64_t count = param->GetConstrainedValueCount();
        for (uint64_t i = 0; i < count; ++i) {
            const int64_t value = special.wide ? ConstrainedValue<int64_t>(param, uint32_t(i))
                                               : ConstrainedValue<int32_t>(param, uint32_t(i));
            if (value == special.value)
                return false;
        }
        // Each identifier stands in the table once, so the search ends with the first match.
        return true;
    }
    return true;
}

// Works out the full state from the parameter and the row. A visible but disabled parameter gives
// 0x1 | 0x2 = 0x3, and a row that is not shown gives only the disabled bit. Bits set earlier
// through SetStateBit are overwritten.
void UpdateWidgetState(IQVTPropertyWidget* widget, Kvx::IExporterParam* param, bool shown)
{
    if (!widget || !param)
        return;
    uint32_t state = 0;
    if (!param->IsHidden() && shown)
        state |= kStateVisible;
    bool disabled = param->IsDisabled() || !shown;
    if (!disabled) {
        // The multi-group is needed only to tell the filter parameters from
        // the others while match-sequence is on.
        const boost::shared_ptr<Transcoder> transcoder = QVTDialog::GetTranscoder();
        // While the sequence settings are matched, only parameters in a filter group stay
        // editable. The check is skipped for a parameter that is already disabled, so the
        // missing-group exception cannot arise for it.
        if (transcoder && transcoder->GetMatchSequenceSettings()) {
            ParamRef group = GetEnclosingMultiGroup(param);
            if (!group)
                throw QDR::NullInterfaceException();
            disabled = !transcoder->HasFilterGroup(group->GetIdentifier());
        }
    }
    if (disabled)
        state |= kStateDisabled;
    widget->SetState(state);
}

// Makes the row, its widget and the first fill in one go. `out` stays null when the type has no
// widget or the widget could not be made; otherwise the caller receives one reference to the row.
void CreateWidgetPropertyItem(WidgetPropertyItem** out, Kvx::IExporterParam* param, qelui::ui::UI_Node* parent,
                              const ItemRect& rect, const QDR::StationID& station,
                              const boost::shared_ptr<Transcoder>& transcoder)
{
    Contract(param != nullptr, "inParamRef!=NULL", __LINE__);
    Contract(parent != nullptr, "inParent!=NULL", __LINE__);
    *out = nullptr;

    const int32_t type = param->GetType();
    const uint32_t id = uint32_t(param->GetInstanceID());
    const zereviz::UTF16String name = param->GetName();
    const zereviz::UTF16String description = param->GetDescription();

    // Holds the row until the end, so it is freed on an early return and on any exception thrown
    // while the widget is made or filled.
    PropertyItemRef hold(new WidgetPropertyItem(station, transcoder));
    auto* row = static_cast<WidgetPropertyItem*>(hold.get());
    row->SetID(id);
    row->SetParam(ParamRef(param));
    QVTRect bounds{};
    bounds.left = rect.x;
    bounds.top = rect.y;
    bounds.right = rect.x + rect.width;
    bounds.bottom = rect.y + rect.height;

    IQVTPropertyWidgetNotification* sink = row->GetChangeHandler();
    const char16_t* label = name.c_str();
    const char16_t* tip = description.c_str();
    IQVTPropertyWidget* widget = nullptr;
    // The row owns the widget as soon as it is made, so a failed fill
    // leaves nothing behind.
    auto take = [&](IQVTPropertyWidget* made) {
        widget = made;
        if (made)
            row->SetWidget(made);
        return made != nullptr;
    };

    // Only parameters with a list, integers and floats can be wrapped as optional. For any other
    // optional parameter there is no inner widget, and so no row.
    if (param->IsOptionalParam()) {
        IQVTPropertyWidget* inner = nullptr;
        if (param->HasConstrainedValues()) {
            IQVTEnumPropertyWidget* w = nullptr;
            CreateEnumPropertyWidget(&w, parent, &bounds, id, 1, 1, label, tip, sink, ListHasNoSpecialEntry(param),
                                     param);
            inner = w;
        } else if (type == Type::Type_int) {
            IQVTIntegerPropertyWidget* w = nullptr;
            CreateIntegerPropertyWidget(&w, parent, &bounds, id, 1, param->IsSlider(), label, tip, sink, param);
            inner = w;
        } else if (type == Type::Type_float) {
            IQVTFloatingPropertyWidget* w = nullptr;
            CreateFloatingPropertyWidget(&w, parent, &bounds, id, 1, param->IsSlider(), label, tip, sink, param);
            inner = w;
        }
        if (inner) {
            IQVTOptionalPropertyWidget* wrapper = nullptr;
            CreateOptionalPropertyWidget(&wrapper, parent, &bounds, inner, 1, 1);
            // The row owns only the wrapper, so the reference gained by creating the inner widget
            // is given back here, whether or not a wrapper was made.
            inner->Release();
            if (take(wrapper))
                UpdateOptionalWidget(wrapper, param);
        }
    } else if (TakesExEnum(param)) {
        IQVTExEnumPropertyWidget* w = nullptr;
        CheckCreated(CreateExEnumPropertyWidget(&w, parent, &bounds, id, 1, ExEnumKindForParamType(type), label, tip,
                                                sink, param));
        if (take(w))
            FillEnumWidget(w, param);
    } else if (TakesListWidget(param)) {
        IQVTEnumPropertyWidget* w = nullptr;
        CreateEnumPropertyWidget(&w, parent, &bounds, id, 1, 1, label, tip, sink, ListHasNoSpecialEntry(param), param);
        if (take(w))
            FillEnumWidget(w, param);
    } else {
        switch (type) {
        case Type::Type_bool: {
            IQVTBoolPropertyWidget* w = nullptr;
            CreateBoolPropertyWidget(&w, parent, &bounds, id, 1, label, tip, sink, param);
            if (take(w))
                UpdateBoolWidget(w, param);
            break;
        }
        case Type::Type_int: {
            IQVTIntegerPropertyWidget* w = nullptr;
            CreateIntegerPropertyWidget(&w, parent, &bounds, id, 1, param->IsSlider(), label, tip, sink, param);
            if (take(w))
                UpdateIntegerWidget(w, param);
            break;
        }
        // Floats and frame rates share one widget kind, and only the fill differs: frame rates are
        // converted from ticks per frame first.
        case Type::Type_float:
        case Type::Type_ticksRate: {
            IQVTFloatingPropertyWidget* w = nullptr;
            CreateFloatingPropertyWidget(&w, parent, &bounds, id, 1, param->IsSlider(), label, tip, sink, param);
            if (take(w)) {
                if (type == Type::Type_float)
                    UpdateFloatingWidget(w, param);
                else
                    UpdateFrameRateWidget(w, param);
            }
            break;
        }
        case Type::Type_string:
            if (param->IsFilePathString()) {
                IQVTFileFolderPropertyWidget* w = nullptr;
                CreateFileFolderPropertyWidget(&w, parent, &bounds, id, 1, label, tip, sink, param, 1);
                if (take(w))
                    UpdateFileFolderWidget(w, param);
            } else {
                IQVTStringPropertyWidget* w = nullptr;
                CreateStringPropertyWidget(&w, parent, &bounds, id, 1, label, tip, sink, param, param->IsPassword(),
                                           param->IsMultiLine());
                if (take(w))
                    UpdateStringWidget(w, param);
            }
            break;
        case Type::Type_button: {
            IQVTCmdButtonPropertyWidget* w = nullptr;
            // No label is passed here; UpdateCmdButtonWidget sets the caption from the parameter's
            // name.
            CheckCreated(CreateCmdButtonPropertyWidget(&w, parent, &bounds, id, 1, tip, sink, param));
            if (take(w)) {
                UpdateCmdButtonWidget(w, param);
                // The row itself is the callback's context, so a press leads back to this row and
                // its parameter.
                w->SetCommandCallback([](IQVTCmdButtonPropertyWidget* button,
                                         void* context) { return OnParamButtonPressed(button, context); },
                                      row);
            }
            break;
        }
        case Type::Type_point: {
            IQVTRatioPropertyWidget* w = nullptr;
            CreateRatioPropertyWidget(&w, parent, &bounds, id, 1, label, tip, sink, param);
            if (take(w))
                UpdateRatioWidget(w, param);
            break;
        }
        default: break;
        }
    }

    // Without a widget, `hold` frees the row and the caller keeps the null it was given at the
    // start.
    if (!widget)
        return;
    // Show comes first so that IsShown is true below. UpdateWidgetState then clears the visible
    // bit again if the parameter is hidden.
    row->Show();
    UpdateWidgetState(widget, param, row->IsShown());
    // `hold` drops its reference on return, so the caller needs one of its own.
    row->AddRef();
    *out = row;
}

} // namespace QVT
