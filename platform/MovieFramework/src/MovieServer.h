// The movie-framework server: this project's own, over FFmpeg, answering
// the link client's protocol. Part of it is a library so tests can reach it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qelmarshal/Marshal.h"
#include "qt32link/QT32ServiceRecords.h"

namespace movieserver {

// One encoder the server exports with, by four-character code.
struct ExportCodec {
    uint32_t fourCC;
    const char* encoder; // the libavcodec encoder's name
    const char* name;    // shown to the user
    bool video;
};
// The whole table, video first; entries whose encoder this FFmpeg lacks
// are left out of the lists.
const std::vector<ExportCodec>& ExportCodecTable();

std::vector<QT32Service::QT32VideoCodecData> VideoCodecs();
std::vector<QT32Service::QT32AudioCodecData> AudioCodecs();
// The keyed forms the client reads.
qelmarshal::Variant VideoCodecVariant(const QT32Service::QT32VideoCodecData& codec);
qelmarshal::Variant AudioCodecVariant(const QT32Service::QT32AudioCodecData& codec);

// A string as the client wrote it, with its two escapes undone.
zereviz::UTF16String UnescapeClientString(const zereviz::UTF16String& text);

// Binds the methods this server answers; any other answers an error.
void BindMethods(qelmarshal::RPCServer& server);

} // namespace movieserver
