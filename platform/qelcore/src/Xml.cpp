/*
 * Initialises Xerces-C once per process, even if several threads ask together.
 */
#include "qelcore/Xml.h"

#include <mutex>

#include <xercesc/util/PlatformUtils.hpp>

namespace zereviz::xml {

void StartXMLParser()
{
    static std::once_flag once;
    std::call_once(once, [] { xercesc::XMLPlatformUtils::Initialize(); });
}

} // namespace zereviz::xml
