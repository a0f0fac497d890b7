/*
 * Keeps one process-wide hooks pointer, exchanged atomically; setting it returns the previous
 * pointer.
 */
#include "qelui/ui/ViewHooks.h"

#include <atomic>

namespace qelui::ui {
namespace {
std::atomic<ViewHooks*> gHooks{nullptr};
}

ViewHooks* SetViewHooks(ViewHooks* hooks) { return gHooks.exchange(hooks); }
ViewHooks* GetViewHooks() { return gHooks.load(); }

} // namespace qelui::ui
