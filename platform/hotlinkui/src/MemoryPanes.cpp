/*
 * Builds two panes in code, one to edit the shared-memory amount and one to list the balancer's
 * details. The amount goes from the balancer into mValue and the field, comes back into mValue
 * with each change, and reaches the balancer again only through Save. The pref pane's size and the
 * count of saves are shared by the whole process and handled by the testing functions.
 */
#include "hotlinkui/MemoryPanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace hotlinkui {

using qelui::controls::UI_StaticText;

namespace {
std::atomic<int> sSaves{0};
float sWidth = SharedMemoryPrefPane::kNaturalWidth;
float sHeight = SharedMemoryPrefPane::kNaturalHeight;
constexpr float kRowHeight = 19;
} // namespace

SharedMemoryPrefPane::SharedMemoryPrefPane(qelui::ui::UI_Dialog* dialog, memorybalancer::MemoryBalancerPtr balancer)
    : UI_SubView("SharedMemoryPrefPane"), mDialog(dialog), mBalancer(std::move(balancer))
{
    // The size is read once, here, so a later SetPrefPaneNaturalSize affects only panes built
    // after it.
    UI_SetLocalRectF({0, 0, sWidth, sHeight});
    mValue = mBalancer ? mBalancer->GetSharedMemory() : memorybalancer::MemoryBalancer::kDefaultSharedMemory;
    auto* label = new UI_StaticText("SharedMemoryLabel", u"Memory shared by the linked applications (GB):");
    ChildPushBack(qelui::ui::UI_NodeRef(label));
    // The label is as wide as its text in the font it draws with, the field after it.
    const float labelWidth = std::max(280.0f, std::ceil(label->GetTextWidth()));
    label->UI_SetLocalRectF({10, 10, labelWidth, kRowHeight});
    mField =
        qelui::ui::NodeRef<qelui::controls::UI_NumberEdit>(new qelui::controls::UI_NumberEdit("SharedMemoryField"));
    mField->SetMinMax(0, 1024);
    mField->SetValue(mValue);
    // Starts 10 past the label's right edge: a label 280 wide ends at 290 and the field begins at
    // 300.
    mField->UI_SetLocalRectF({20 + labelWidth, 10, 80, kRowHeight});
    // Hooked up after the first SetValue, so that only later changes come through here.
    mField->NotifyWhenChanged([this](const qelui::controls::ChangedMessage&) { mValue = mField->GetValue(); });
    ChildPushBack(qelui::ui::UI_NodeRef(mField.get()));
}

void SharedMemoryPrefPane::Save()
{
    // Counted even without a balancer, when nothing is stored.
    ++sSaves;
    if (mBalancer)
        mBalancer->SetSharedMemory(mValue);
}

SharedMemoryDetailsPane::SharedMemoryDetailsPane(qelui::ui::UI_Dialog*,
                                                 const memorybalancer::MemoryBalancerPtr& balancer)
    : UI_SubView("SharedMemoryDetailsPane")
{
    // Each row takes 19 + 6 = 25, so the rows start at 10, 35, 60. Two rows leave top at 60 and a
    // pane 70 high; with no balancer it is 20 high and empty.
    float top = 10;
    if (balancer)
        for (const auto& [name, value] : balancer->GetDetails()) {
            qelui::ui::UI_NodeRef label(new UI_StaticText({}, name + u":"));
            label->UI_SetLocalRectF({10, top, 200, kRowHeight});
            ChildPushBack(label);
            qelui::ui::UI_NodeRef text(new UI_StaticText({}, value));
            text->UI_SetLocalRectF({220, top, 200, kRowHeight});
            ChildPushBack(text);
            top += kRowHeight + 6;
        }
    UI_SetLocalRectF({0, 0, 432, top + 10});
}

namespace testing {
int GetSaveCount() { return sSaves.load(); }
void SetPrefPaneNaturalSize(float width, float height)
{
    sWidth = width;
    sHeight = height;
}
void ResetPrefPaneNaturalSize()
{
    sWidth = SharedMemoryPrefPane::kNaturalWidth;
    sHeight = SharedMemoryPrefPane::kNaturalHeight;
}
} // namespace testing

} // namespace hotlinkui
