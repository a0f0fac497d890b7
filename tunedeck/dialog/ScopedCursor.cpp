/*
 * Shows one cursor for the lifetime of an object and puts the given restore cursor up when the
 * object dies.
 */
#include "tunedeck/ScopedCursor.h"

#include "qelui/ui/NodeManager.h"

namespace QVTUI {

namespace {
void Show(int32_t cursor)
{
    if (auto* resources = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager())
        resources->DisplayCursor(cursor);
}
} // namespace

ScopedCursor::ScopedCursor(int32_t cursor, int32_t restore) : mRestore(restore) { Show(cursor); }

ScopedCursor::~ScopedCursor() { Show(mRestore); }

} // namespace QVTUI
