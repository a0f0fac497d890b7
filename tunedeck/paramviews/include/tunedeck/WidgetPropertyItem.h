// The row that carries one exporter parameter with its property widget:
// the factory that picks the widget, the value transfer both ways, the
// change path to the exporter with its messages, and the frame-size rules
// of the linked width and height. UI thread only.
#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "Kvx/ExporterParam.h"
#include "QDR/Station.h"
#include "tunedeck/PropertyItem.h"
#include "tunedeck/QVTPropertyWidgets.h"
#include "tunedeck/TuneDeck.h"
#include "writerhost/ChangedParam.h"

namespace QVT {

class Transcoder;

using ParamRef = QDR::InterfaceRef<Kvx::IExporterParam>;

// A row's place: left, top, width, height.
struct ItemRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class TUNEDECK_EXPORT WidgetPropertyItem : public PropertyItem {
public:
    // The widget's notification sink; lives and dies with its row, so it is
    // not counted.
    class WidgetPropertyItemChangeHandler : public IQVTPropertyWidgetNotification {
    public:
        explicit WidgetPropertyItemChangeHandler(WidgetPropertyItem* row) : mRow(row) {}
        uint32_t QueryInterface(const QDR::IID&, void**) override { return kResultNotSupported; }
        uint32_t AddRef() override { return 1; }
        uint32_t Release() override { return 0; }
        uint32_t OnWidgetChanged(IQVTPropertyWidget* widget) override;
        WidgetPropertyItem* mRow;
    };

    WidgetPropertyItem(const QDR::StationID& station, boost::shared_ptr<Transcoder> transcoder);

    uint32_t GetKind() override { return 0; }
    float GetLabelWidth() override;
    void SetLabelWidth(float width) override;
    // left = 15 + 10 x level, the widget keeps its height.
    void Layout(uint32_t level, float top, float width) override;
    float GetHeight() override;
    float GetControlRight() override;
    void Show() override;
    bool IsDisabled() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;
    ~WidgetPropertyItem() override;
    // Writes the widget into its parameter, reports it, announces
    // SettingsChanged on the row's station; 0.
    virtual uint32_t OnWidgetChanged(IQVTPropertyWidget* widget);

    // Reloads the widget from `param` (nothing for null); 0.
    uint32_t Refresh(Kvx::IExporterParam* param);
    // True when the widget's kind no longer fits its parameter.
    bool NeedsRebuild();

    IQVTPropertyWidget* GetWidget() const { return mWidget; }
    // Takes over the caller's reference.
    void SetWidget(IQVTPropertyWidget* widget) { mWidget = widget; }
    IQVTPropertyWidgetNotification* GetChangeHandler() { return &mChangeHandler; }
    // The row holds the parameter it was made for (its widget's user data).
    void SetParam(ParamRef param) { mParam = std::move(param); }

private:
    void SetStateBit(uint32_t bit, bool on);

    WidgetPropertyItemChangeHandler mChangeHandler{this};
    IQVTPropertyWidget* mWidget = nullptr;
    QDR::StationID mStation;
    boost::shared_ptr<Transcoder> mTranscoder;
    ParamRef mParam;
};

// The row and widget for `param`, or null in *out when its type has no
// widget. The caller owns the reference.
TUNEDECK_EXPORT void CreateWidgetPropertyItem(WidgetPropertyItem** out, Kvx::IExporterParam* param,
                                              qelui::ui::UI_Node* parent, const ItemRect& rect,
                                              const QDR::StationID& station,
                                              const boost::shared_ptr<Transcoder>& transcoder);

// Value kind of the custom-value pop-up for a parameter type.
TUNEDECK_EXPORT uint32_t ExEnumKindForParamType(int32_t type);
// False when the parameter's list holds the value its identifier reserves
// for a special entry.
TUNEDECK_EXPORT bool ListHasNoSpecialEntry(Kvx::IExporterParam* param);
// Shown and disabled bits from the parameter, `shown` and match-sequence.
TUNEDECK_EXPORT void UpdateWidgetState(IQVTPropertyWidget* widget, Kvx::IExporterParam* param, bool shown);

// ---- value transfer: update (widget, parameter), apply (parameter, widget) ----
TUNEDECK_EXPORT void UpdateBoolWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyBoolWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateFileFolderWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyFileFolderWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateCmdButtonWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void FillEnumWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyEnumWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateIntegerWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
// With the frame-size rules of the linked width and height.
TUNEDECK_EXPORT void ApplyIntegerWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateStringWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyStringWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateFloatingWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyFloatingWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateFrameRateWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyFrameRateWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateRatioWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyRatioWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);
TUNEDECK_EXPORT void UpdateOptionalWidget(IQVTPropertyWidget* widget, Kvx::IExporterParam* param);
TUNEDECK_EXPORT void ApplyOptionalWidget(Kvx::IExporterParam* param, IQVTPropertyWidget* widget);

// Nearest integer, halves upwards (2.5 gives 3, -2.5 gives -2).
TUNEDECK_EXPORT int32_t ToNearestInt(double value);

// ---- change reporting ----
TUNEDECK_EXPORT void ApplyWidgetValue(WidgetPropertyItem* row, IQVTPropertyWidget* widget);
// The exporter's refresh-all answer; false outside any multi-group.
TUNEDECK_EXPORT bool ReportParamChange(Kvx::IExporterParam* param);
TUNEDECK_EXPORT void RefreshChangedParams(const zereviz::UTF16String& groupIdentifier);
TUNEDECK_EXPORT void NotifyChangedParam(Zq::IChangedParam* record);
TUNEDECK_EXPORT uint32_t OnParamButtonPressed(IQVTCmdButtonPropertyWidget* widget, void* row);
TUNEDECK_EXPORT ParamRef GetEnclosingMultiGroup(Kvx::IExporterParam* param);
// Depth first, pre-order; `out` is left alone when nothing matches.
TUNEDECK_EXPORT void FindParamByIdentifier(Kvx::IExporterParam* root, const zereviz::UTF16String& identifier,
                                           ParamRef& out);

// The process-wide one-shot report flag (true at start): a change is
// reported by the change path only while it is set.
TUNEDECK_EXPORT bool GetReportFlag();
TUNEDECK_EXPORT void SetReportFlag(bool on);

} // namespace QVT
