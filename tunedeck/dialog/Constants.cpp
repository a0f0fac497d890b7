/*
 * Parses the class ID text into a constant; the text must be valid, as the result is dereferenced
 * directly.
 */
#include "tunedeck/TuneDeckConstants.h"

namespace QVT {

const QDR::CLSID kQVTTuneDeckClassID = *zereviz::utility::Guid::Parse(std::string_view(kQVTTuneDeckClassIDText));

} // namespace QVT
