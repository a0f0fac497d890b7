// Configuration values of the messaging library that the protocol leaves to
// each system: see the README's table.
#include "transcodecore/relaytalk/Connector.h"
#include "transcodecore/relaytalk/PCDConnector.h"

namespace ZjqObjects {

// The suite releases this system ships in: the transcoder, the
// device-preview application and the scripting tool.
const char* const kDefaultGroupEntries[11] = {
    "transcodesuite/5.0/qvt-5.0",
    "transcodesuite/5.0/gadgetry-3.0",
    "transcodesuite/5.0/pagewell-8.0",
    "transcodesuite/5.*/qvt-5.*",
    "transcodesuite/5.*/gadgetry-3.*",
    "transcodesuite/5.*/pagewell-8.*",
    "devicepreview/3.0/gadgetry-3.0",
    "devicepreview/3.0/qvt-5.0",
    "scripting/8.0/pagewell-8.0",
    "scripting/8.0/qvt-5.0",
    "scripting/8.0/gadgetry-3.0",
};

// The words `connectorName` adds for the database modes 0 to 4.
const char* const kConnectorModeWords[5] = {"-installer", "-product", "-suite", "-component", "-update"};

}  // namespace ZjqObjects
