// Footage interpretation is built beside this work; until it lands the
// command is refused and does nothing.
#include "BatchUI.h"

namespace QVT::Frontend {

bool BatchUI::CanInterpretFootage() { return false; }

void BatchUI::InterpretFootage() {}

} // namespace QVT::Frontend
