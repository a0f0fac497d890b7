// Sent by a preferences page on its own station once the user has accepted
// its settings, so listeners (the idle starter) can take them up at once.
#pragma once

#include "QDR/Message.h"

namespace QVT::Frontend {

class ApplicationPreferenceChanged : public QDR::MessageImpl<ApplicationPreferenceChanged> {};

} // namespace QVT::Frontend
