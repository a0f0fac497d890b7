// The row that links the frame width and height rows: a bracket to the
// right of their fields and a link button that keeps the proportion of the
// frame size current when it was switched on.
#pragma once

#include <boost/shared_ptr.hpp>

#include "QDR/Station.h"
#include "qelui/controls/HotText.h"
#include "tunedeck/PropertyItem.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

class Transcoder;

class TUNEDECK_EXPORT ConstrainedLinkButton : public qelui::controls::UI_LinkButton {
public:
    explicit ConstrainedLinkButton(boost::shared_ptr<Transcoder> transcoder) : mTranscoder(std::move(transcoder)) {}
    ~ConstrainedLinkButton() override;

private:
    boost::shared_ptr<Transcoder> mTranscoder;
};

class TUNEDECK_EXPORT ConstrainedGroupPropertyItem : public PropertyItem {
public:
    // `bounds` is (x, y, width, height).
    static void Create(ConstrainedGroupPropertyItem** out, uint32_t id, qelui::ui::UI_Node* parentView,
                       const qelui::ui::Rect& bounds, const boost::shared_ptr<Transcoder>& transcoder);

    uint32_t GetKind() override { return 3; }
    float GetLabelWidth() override;
    void SetLabelWidth(float width) override;
    void InsertChild(PropertyItem* item, uint32_t afterID) override;
    void Layout(uint32_t level, float top, float width) override;
    float GetHeight() override;
    bool IsGroup() override { return true; }
    bool IsExpanded() override { return mExpanded; }
    void Show() override;
    void Hide() override;
    void Enable() override;
    void Disable() override;
    void Draw(paintrig::Paintrig& draw) override;
    ~ConstrainedGroupPropertyItem() override;
    virtual void SetExpanded(bool expanded);

    // The link button from the transcoder's link flag.
    void RefreshLink();
    ConstrainedLinkButton* GetLinkButton() const { return mLinkButton.get(); }
    float GetLinkTop() const { return mLinkTop; }
    float GetLinkBottom() const { return mLinkBottom; }
    const float* GetBounds() const { return mBounds; }

private:
    ConstrainedGroupPropertyItem() = default;
    void CaptureBaseFrame();
    void OnLinkClicked();

    qelui::ui::NodeRef<ConstrainedLinkButton> mLinkButton;
    qelui::ui::UI_Node* mParentView = nullptr;
    bool mExpanded = true;
    float mBounds[4] = {};
    QDR::StationID mStation;
    boost::shared_ptr<Transcoder> mTranscoder;
    float mLinkTop = 0, mLinkBottom = 0;
};

} // namespace QVT
