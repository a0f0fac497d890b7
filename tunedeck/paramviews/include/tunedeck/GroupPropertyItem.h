// The row that heads a parameter group: a bold label on a line, an
// optional check box that enables the group's rows, and a disclosure
// triangle; expanded, a frame around its rows, collapsed, a divider.
#pragma once

#include "Kvx/ExporterParam.h"
#include "QDR/Station.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/PropertyItem.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

class TUNEDECK_EXPORT GroupPropertyItem : public PropertyItem {
public:
    // A new group with one reference in *out. `bounds` is (x, y, width,
    // height); a null label is empty.
    static void Create(GroupPropertyItem** out, uint32_t id, qelui::ui::UI_Node* parentView, const char16_t* label,
                       const qelui::ui::Rect& bounds, const QDR::StationID& station, bool optionalGroup,
                       bool hasCheckBox, bool checked, QDR::InterfaceRef<Kvx::IExporterParam> param);

    uint32_t GetKind() override { return 2; }
    float GetLabelWidth() override;
    void SetLabelWidth(float width) override;
    void InsertChild(PropertyItem* item, uint32_t afterID) override;
    void Layout(uint32_t level, float top, float width) override;
    float GetHeight() override;
    bool IsGroup() override { return true; }
    bool IsExpanded() override { return mExpanded; }
    bool IsChecked() override { return mChecked; }
    bool IsOptionalGroup() override { return mOptionalGroup; }
    void Show() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;
    void Draw(paintrig::Paintrig& draw) override;
    ~GroupPropertyItem() override;
    virtual void SetExpanded(bool expanded);

    qelui::controls::UI_Checkbox* GetCheckBox() const { return mCheckBox.get(); }
    qelui::controls::UI_DisclosureTriangleButton* GetTriangle() const { return mTriangle.get(); }
    const qelui::ui::Rect& GetTriangleBox() const { return mTriangleBox; }
    // left, top, right, bottom
    const float* GetBounds() const { return mBounds; }
    const zereviz::UTF16String& GetLabel() const { return mLabel; }

private:
    GroupPropertyItem() = default;
    void OnCheckChanged();
    void OnDisclosureChanged();
    void EnableChildren(bool enable);

    qelui::ui::NodeRef<qelui::controls::UI_Checkbox> mCheckBox;
    bool mHasCheckBox = false;
    qelui::ui::NodeRef<qelui::controls::UI_DisclosureTriangleButton> mTriangle;
    qelui::ui::UI_Node* mParentView = nullptr;
    bool mExpanded = true;
    float mBounds[4] = {};
    zereviz::UTF16String mLabel;
    qelui::ui::Rect mTriangleBox{};
    QDR::StationID mStation;
    bool mOptionalGroup = false;
    bool mChecked = false;
    QDR::InterfaceRef<Kvx::IExporterParam> mParam;
};

} // namespace QVT
