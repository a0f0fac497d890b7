// The media-link records that the link client and its pickers hand the
// front end: the linked application's server, the state of a connection
// and one source picked in a project.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "qelcore/FileSupport.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"

namespace hotlink {

// The linked application the client found for an application type.
struct ServerInfo {
    int32_t applicationType = 0;
    zereviz::UTF16String name;
};

enum class ConnectionStatus : int32_t { Connected = 0, Failed = 1 };

// A connection to a linked application.
struct Server {
    int32_t applicationType = 0;
};

// One source of a linked project. This platform has no linked projects:
// the stand-in's source names a media file, which becomes the group's
// source.
struct SourceInfo {
    zereviz::utility::Guid id;
    zereviz::UTF16String name;
    zereviz::UTF16String mediaPath;
};

// The launcher the client hands the pickers: called with a completion
// callback and a project file.
using LaunchCompletion = std::function<void(ConnectionStatus, std::shared_ptr<Server>)>;
using Launcher = std::function<void(LaunchCompletion, const zereviz::filesupport::File&)>;

} // namespace hotlink
