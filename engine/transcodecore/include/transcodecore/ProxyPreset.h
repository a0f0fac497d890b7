// The light stand-in for a preset in lists: the facts a list shows, and
// the full preset loaded from its file only when asked for.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "qelcore/FileSupport.h"
#include "transcodecore/Preset.h"

namespace TranscodeCore {

class TRANSCODECORE_EXPORT ProxyPreset {
public:
    ProxyPreset(zereviz::UTF16String name, zereviz::utility::Guid uniqueID, uint32_t exporterClassID,
                uint32_t exporterFileType, IPresetRef preset, const zereviz::UTF16String& filePath,
                boost::posix_time::ptime timeStamp);
    ProxyPreset() = default;
    ProxyPreset(const ProxyPreset&) = default;
    ProxyPreset& operator=(const ProxyPreset&) = default;
    virtual ~ProxyPreset();

    const zereviz::UTF16String& GetPresetName() const { return mName; }
    const zereviz::utility::Guid& GetUniqueID() const { return mUniqueID; }
    const uint32_t& GetExporterClassID() const { return mExporterClassID; }
    const uint32_t& GetExporterFileType() const { return mExporterFileType; }
    const zereviz::UTF16String& GetPresetFilePath() const { return mFilePath; }
    boost::posix_time::ptime GetCachedTimeStamp() const { return mTimeStamp; }

    // The full preset, read from the file on the first call that finds one;
    // a file that gives none is read again on the next call.
    IPresetRef GetPreset();
    IPresetRef operator->() { return GetPreset(); }

private:
    zereviz::UTF16String mName;
    zereviz::utility::Guid mUniqueID;
    IPresetRef mPreset;
    uint32_t mExporterClassID = 0;
    uint32_t mExporterFileType = 0;
    zereviz::UTF16String mFilePath;
    boost::posix_time::ptime mTimeStamp; // not-a-date-time
};

// A proxy for a preset already loaded; the file's time and full path when
// it exists, else none. A null preset throws QDR::NullInterfaceException.
TRANSCODECORE_EXPORT ProxyPreset MakeProxyPreset(const IPresetRef& preset, const zereviz::filesupport::File& file);

// The file layer's modification time as a microsecond time stamp: the one
// conversion used wherever a proxy is stamped and a file compared with it.
TRANSCODECORE_EXPORT boost::posix_time::ptime FileTimeToPtime(zereviz::filesupport::FileTime time);
TRANSCODECORE_EXPORT zereviz::filesupport::FileTime PtimeToFileTime(const boost::posix_time::ptime& time);

} // namespace TranscodeCore
