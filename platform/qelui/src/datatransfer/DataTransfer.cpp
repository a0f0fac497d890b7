/*
 * Hands out process-wide ids for named data types and replays a prepared drag over a drop target.
 * A send copies its data, marks the copy internal and asks the UI driver's hooks for a session;
 * without one it returns no effect. The session then goes through enter, over at each position,
 * and finally drop or leave, with the target's answer checked against the allowed effects.
 */
#include "qelui/datatransfer/DataTransfer.h"

#include <mutex>

#include "qelui/testing/UIDriver.h"

namespace qelui::datatransfer {

int32_t RegisterCustomDataType(const std::string& name)
{
    static std::mutex lock;
    // Allocated once and never freed, so no destructor takes the map away at exit.
    static auto* types = new std::map<std::string, int32_t>();
    std::lock_guard<std::mutex> guard(lock);
    // An existing name keeps its first id because emplace leaves it alone. The third distinct name
    // gets kFirstCustomType + 2.
    auto [it, added] = types->emplace(name, kFirstCustomType + static_cast<int32_t>(types->size()));
    return it->second;
}

std::vector<int32_t> OS_ReceiveData::GetTypes() const
{
    std::vector<int32_t> out;
    for (const auto& [type, text] : mStrings)
        out.push_back(type);
    // Files are stored apart from the strings; the check keeps the type from being listed twice.
    if (!mFiles.empty() && mStrings.count(kFilesType) == 0)
        out.push_back(kFilesType);
    return out;
}

zereviz::UTF16String OS_ReceiveData::GetString(int32_t type) const
{
    auto it = mStrings.find(type);
    return it == mStrings.end() ? zereviz::UTF16String() : it->second;
}

uint32_t RunDragSession(const DragSession& session, const OS_ReceiveData& data, uint32_t allowedEffects)
{
    auto* target = dynamic_cast<DropTarget*>(session.target);
    if (target == nullptr || session.positions.empty())
        return kDropEffectNone;
    const qelui::ui::UI_NodeRef keep = qelui::ui::KeepAlive(session.target);
    target->HandleDrop(kDropEnter, session.positions.front(), data, allowedEffects);
    uint32_t effect = kDropEffectNone;
    // The first position gets both enter and over, and only the answer at the last position
    // decides about the drop.
    for (const auto& p : session.positions)
        effect = target->HandleDrop(kDropOver, p, data, allowedEffects);
    if (!session.drop) {
        target->HandleDrop(kDropLeave, session.positions.back(), data, allowedEffects);
        return kDropEffectNone;
    }
    if ((effect & allowedEffects) == 0) {
        // Refused where it ended: the target sees the pointer leave.
        target->HandleDrop(kDropLeave, session.positions.back(), data, allowedEffects);
        return kDropEffectNone;
    }
    effect = target->HandleDrop(kDrop, session.positions.back(), data, allowedEffects);
    return (effect & allowedEffects) != 0 ? effect : kDropEffectNone;
}

uint32_t OS_SendData::DoDragAndDrop(uint32_t allowedEffects)
{
    DragSession session;
    if (!qelui::testing::UIDriver::Hooks::TakeDragSession(session))
        return kDropEffectNone;
    OS_ReceiveData data = mData;
    data.SetInternal(true);
    return RunDragSession(session, data, allowedEffects);
}

} // namespace qelui::datatransfer
