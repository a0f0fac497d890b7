// The scrolling list a parameter view shows its rows in: it owns the root
// rows, lays the tree out in one column, draws the rows' frames and labels
// (or "No applicable properties"), expands or collapses the optional
// groups together and reports a group's check box to the encoder.
#pragma once

#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "Kvx/ExporterParam.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelui/controls/Views.h"
#include "tunedeck/PropertyItem.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {
class Transcoder;
}

namespace QVTUI {

class TUNEDECK_EXPORT ParamListView : public qelui::controls::UI_ScrollView, public QDR::Listener {
public:
    explicit ParamListView(boost::shared_ptr<QVT::Transcoder> transcoder);
    ~ParamListView() override;

    void UI_Draw(paintrig::Paintrig& draw) override;
    // The rows' boxes, dividers and brackets are the list's own drawing.
    bool UI_SupportsPaintrig() const override { return true; }
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;

    // Fills the list; the plain list adds nothing.
    virtual bool Build();
    // Build, lay out, then listen on the transcoder's station.
    virtual void Initialize();
    virtual void Clear();
    // Reports the parameter to the encoder and announces SettingsChanged.
    virtual void OnParamChanged(Kvx::IExporterParam* param);
    void HandleMessage(const QDR::Message& message) override;

    // Consumes the caller's reference. 0 when added, 1 when the parent
    // (0: the top level) is missing; the row is then dropped.
    uint32_t AddItem(uint32_t parentID, QVT::PropertyItem* item, uint32_t afterID);
    uint32_t RemoveItem(uint32_t id);
    uint32_t FindItem(uint32_t id, QVT::PropertyItem** out);
    uint32_t FindPreviousItem(uint32_t id, uint32_t* previousID);
    void LayoutItems();
    void SetAllExpanded(bool expanded);
    void UpdateAllExpanded();
    bool HasOptionalGroups();
    bool HasExpandedOptionalGroups();

    const QDR::StationID& GetOwnStation() const { return mOwnStation; }
    const std::vector<QVT::PropertyItem*>& GetRootItems() const { return mItems; }
    float GetMaxLabelWidth() const { return mMaxLabelWidth; }
    bool GetAllExpanded() const { return mAllExpanded; }
    // The right edge of the viewed content, which new rows take as theirs.
    float GetViewedContentWidth() const;

protected:
    // Adds the view to the transcoder's station once, however often asked.
    void ListenOnTranscoder();

    std::vector<QVT::PropertyItem*> mItems;
    boost::shared_ptr<QVT::Transcoder> mTranscoder;
    QDR::StationID mOwnStation;
    float mMaxLabelWidth = 0;
    bool mAllExpanded = true;
    zereviz::UTF16String mGroupIdentifier;

private:
    void DropItems();
    // The row with the identifier in the tree, uncounted; null when none.
    QVT::PropertyItem* FindParentRow(uint32_t id);
    bool mListening = false;
    // Rows by identifier, so a row's parent is found without walking
    // every row added so far. Uncounted: the tree holds the rows.
    std::unordered_map<uint32_t, QVT::PropertyItem*> mRowIndex;
};

} // namespace QVTUI
