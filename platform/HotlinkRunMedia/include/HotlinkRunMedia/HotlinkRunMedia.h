// The media-link layer: counted start and stop, and its progress station.
#pragma once

#include <string>
#include <vector>

#include "QDR/Message.h"
#include "QDR/Station.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"

namespace HotlinkRunMedia {

// Counted; the first registers the progress station. Always 0.
int Initialize();
// The last disposes of the progress station.
void Shutdown();
int GetStartCount();

QDR::StationID GetProgressStation();

// Progress of a media-link operation on one media.
class HotlinkRunProgress : public QDR::MessageImpl<HotlinkRunProgress> {
public:
    HotlinkRunProgress(std::string key, std::vector<zereviz::UTF16String> arguments, zereviz::UTF16String path,
                       zereviz::utility::Guid id, float value)
        : mKey(std::move(key)), mArguments(std::move(arguments)), mPath(std::move(path)), mID(id), mValue(value)
    {
    }
    const std::string& GetKey() const { return mKey; }
    const std::vector<zereviz::UTF16String>& GetArguments() const { return mArguments; }
    const zereviz::UTF16String& GetPath() const { return mPath; }
    const zereviz::utility::Guid& GetID() const { return mID; }
    float GetValue() const { return mValue; }

private:
    std::string mKey;
    std::vector<zereviz::UTF16String> mArguments;
    zereviz::UTF16String mPath;
    zereviz::utility::Guid mID;
    float mValue;
};

} // namespace HotlinkRunMedia
