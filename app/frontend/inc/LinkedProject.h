// Sources picked inside projects of the linking products (the editing
// application, type 5, and the compositing application, type 1) become
// groups with one output each through the media-link manager.
#pragma once

#include <utility>
#include <vector>

#include "batch/BatchModel.h"
#include "qelcore/FileSupport.h"
#include "qelui/ui/Node.h"

namespace QVT::Frontend {

using AddedPairs = std::vector<std::pair<QVTBatch::IBatchItemGroupRef, QVTBatch::IBatchItemRef>>;

// "Tollan Cutwell Pro" for 5, "Tollan Stagehand" for 1, else empty.
zereviz::UTF16String LinkedApplicationName(int32_t applicationType);

// Connects to the application and adds the sources the user picks there.
// The negative result of a failed connection, else 0.
int32_t ImportFromLinkedApplication(qelui::ui::UI_Node* parent, int32_t applicationType);
// The same for the sources picked in a project file; every group made is
// appended to `added` with its output, in source order.
int32_t AddLinkedProjectFile(qelui::ui::UI_Node* parent, int32_t applicationType,
                             const zereviz::filesupport::File& projectFile, AddedPairs& added);

} // namespace QVT::Frontend
