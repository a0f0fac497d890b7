// The process-wide state of the settings dialog window: the settings model
// of the window registered last, for views that have no other path to it,
// and the root node of that window's parent, for stop alerts. The window
// class itself builds on this.
#pragma once

#include <boost/shared_ptr.hpp>

#include "qelcore/String.h"

namespace qelui::ui {
class UI_Node;
}

namespace QVT {

class Transcoder;

class QVTDialog {
public:
    // The registered model (a copy; empty when none is registered).
    static boost::shared_ptr<Transcoder> GetTranscoder();
    // The toolkit's stop alert with the two texts in order, parented to the
    // registered root node; nothing without one.
    static void ShowStopAlert(const zereviz::UTF16String& text1, const zereviz::UTF16String& text2);

    // A window's constructor registers its model and its parent's root node,
    // replacing the registration before. A window's destructor drops its
    // own registration: model and root are emptied only while that
    // window's registration is the current one, so a window made before the
    // current one cannot take the current model away.
    static void RegisterWindow(const void* window, boost::shared_ptr<Transcoder> model, qelui::ui::UI_Node* root);
    static void DropWindowRegistration(const void* window);
};

} // namespace QVT
