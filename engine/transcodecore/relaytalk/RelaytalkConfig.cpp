// Configuration values of the messaging library that the protocol leaves to
// each system: see the README's table.
#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/PCDConnector.h"

namespace ZjqObjects {

// The suite releases this system ships in: the transcoder, the
// device-preview application and the scripting tool.
const char* const kDefaultGroupEntries[11] = {
    "transcodesuite/5.0/qvt-5.0",     "transcodesuite/5.0/gadgetry-3.0", "transcodesuite/5.0/pagewell-8.0",
    "transcodesuite/5.*/qvt-5.*",     "transcodesuite/5.*/gadgetry-3.*", "transcodesuite/5.*/pagewell-8.*",
    "devicepreview/3.0/gadgetry-3.0", "devicepreview/3.0/qvt-5.0",       "scripting/8.0/pagewell-8.0",
    "scripting/8.0/qvt-5.0",          "scripting/8.0/gadgetry-3.0",
};

// The releases of the suite's applications that may run without being
// installed for the protocol (a developer's build, a copied folder).
const char* const kRunningSuiteApps[22] = {
    "qvt-5.0",      "qvt-5.5",      "qvt-4.0",      "qvt-4.5",      "qvt-3.0",      "qvt-3.5",
    "qvt-2.0",      "gadgetry-3.0", "gadgetry-3.5", "gadgetry-2.0", "gadgetry-2.5", "gadgetry-1.0",
    "gadgetry-1.5", "gadgetry-4.0", "pagewell-8.0", "pagewell-8.5", "pagewell-7.0", "pagewell-7.5",
    "pagewell-6.0", "pagewell-6.5", "pagewell-9.0", "pagewell-9.5",
};

// The words `connectorName` adds for the database modes 0 to 4.
const char* const kConnectorModeWords[5] = {"-installer", "-product", "-suite", "-component", "-update"};

} // namespace ZjqObjects
