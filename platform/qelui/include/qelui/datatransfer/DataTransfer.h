// Drag and drop: the data a drag carries, under named types, and its
// delivery to a drop target. Headless, a drag runs the session the test
// driver queued: the pointer over a target at a sequence of positions,
// ending with a drop or a cancel.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/ui/Events.h"
#include "qelui/ui/Node.h"

namespace qelui::datatransfer {

// Built-in types; custom types are numbered from kFirstCustomType.
inline constexpr int32_t kTextType = 1;
inline constexpr int32_t kFilesType = 2;
inline constexpr int32_t kFirstCustomType = 1000;

// Drop actions given to a target.
inline constexpr int32_t kDropEnter = 0;
inline constexpr int32_t kDropOver = 1;
inline constexpr int32_t kDropLeave = 2;
inline constexpr int32_t kDrop = 3;

// Effects (summed into the allowed set).
inline constexpr uint32_t kDropEffectNone = 0;
inline constexpr uint32_t kDropEffectCopy = 1;
inline constexpr uint32_t kDropEffectMove = 4;

// The same name always answers the same type.
int32_t RegisterCustomDataType(const std::string& name);

class OS_ReceiveData {
public:
    OS_ReceiveData() = default;
    bool HasType(int32_t type) const { return mStrings.count(type) != 0 || (type == kFilesType && !mFiles.empty()); }
    std::vector<int32_t> GetTypes() const;
    // Empty when the type is not held.
    zereviz::UTF16String GetString(int32_t type) const;
    const std::vector<zereviz::UTF16String>& GetFiles() const { return mFiles; }
    // The drag started in this process.
    bool IsInternal() const { return mInternal; }

    void PutString(int32_t type, zereviz::UTF16String text) { mStrings[type] = std::move(text); }
    void PutFiles(std::vector<zereviz::UTF16String> files) { mFiles = std::move(files); }
    void SetInternal(bool internal) { mInternal = internal; }

private:
    std::map<int32_t, zereviz::UTF16String> mStrings;
    std::vector<zereviz::UTF16String> mFiles;
    bool mInternal = false;
};

// A node that takes drops: answers the effect it would perform.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual uint32_t HandleDrop(int32_t action, qelui::ui::Point local, const OS_ReceiveData& data,
                                uint32_t allowedEffects) = 0;
};

class OS_SendData : public zereviz::utility::RefCountedObject {
public:
    explicit OS_SendData(const qelui::ui::MouseEvent& start) : mStart(start) {}
    void PutAsString(int32_t type, const zereviz::UTF16String& text) { mData.PutString(type, text); }
    void PutFiles(std::vector<zereviz::UTF16String> files) { mData.PutFiles(std::move(files)); }
    const qelui::ui::MouseEvent& GetStartEvent() const { return mStart; }
    // Runs the drag; answers the effect of the drop (kDropEffectNone when
    // cancelled or refused). An effect outside the allowed set counts as none.
    uint32_t DoDragAndDrop(uint32_t allowedEffects);

private:
    qelui::ui::MouseEvent mStart;
    OS_ReceiveData mData;
};

// A drag session, run by the test driver.
struct DragSession {
    qelui::ui::UI_Node* target = nullptr;    // a node that is a DropTarget
    std::vector<qelui::ui::Point> positions; // in the target's coordinates
    bool drop = true;
};

// Delivers the data over the session's positions: enter, over per position,
// then drop (or leave); answers the drop's effect.
uint32_t RunDragSession(const DragSession& session, const OS_ReceiveData& data, uint32_t allowedEffects);

} // namespace qelui::datatransfer
