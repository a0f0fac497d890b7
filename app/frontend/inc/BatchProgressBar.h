// The progress strip under the queue: the file being encoded, its progress,
// the time spent on it and left for it, and the time the queue has run. It
// owns no controls: it finds them by name in the main window's tree and
// follows the batch encoder's messages.
#pragma once

#include <deque>

#include "QDR/Listener.h"
#include "Stopwatch.h"
#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/ui/Node.h"

namespace QVT::Frontend {

class BatchProgressBar : public zereviz::utility::RefCountedObject, public QDR::Listener {
public:
    // Raises "Invalid type conversion." when a control is missing or of
    // another kind.
    explicit BatchProgressBar(const qelui::ui::UI_NodeRef& tree);
    ~BatchProgressBar() override;

    void SetProgress(float progress);
    void UpdateEstimatedRemaining();
    void StartItemTimer();
    void EndItem();
    void StartTimers();
    void Reset();
    void LayOut(float width);

    void HandleMessage(const QDR::Message& message) override;

    size_t GetSampleCount() const { return mSamples.size(); }

private:
    qelui::ui::NodeRef<qelui::controls::UI_ProgressBar> mProgressBar;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mItemText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mElapsedText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mRemainingText;
    qelui::ui::NodeRef<qelui::controls::UI_StaticText> mQueueElapsedValue;
    qelui::ui::NodeRef<qelui::controls::UI_Divider> mDivider;
    Stopwatch mItemWatch;
    Stopwatch mQueueWatch;
    std::deque<double> mSamples;
    bool mPaused = false;
    zereviz::UTF16String mItemBaseText;
    zereviz::UTF16String mItemDisplayText;
    float mElapsedTextWidth = 0;
};

using BatchProgressBarRef = zereviz::utility::RefPtr<BatchProgressBar>;

// A named node of the tree of the given kind; a missing node or one of
// another kind raises "Invalid type conversion.".
template <class T>
qelui::ui::NodeRef<T> FindControl(qelui::ui::UI_Node& tree, std::string_view name)
{
    T* node = tree.UI_FindNodeAs<T>(name);
    if (!node)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return qelui::ui::NodeRef<T>(node);
}

} // namespace QVT::Frontend
