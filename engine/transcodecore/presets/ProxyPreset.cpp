// Preset proxies and the one conversion of file times to time stamps.
#include "transcodecore/ProxyPreset.h"

#include "transcodecore/FileBasedPresetHandler.h"

namespace TranscodeCore {

namespace {
// Describes a preset by name, IDs, path and time, so that lists can be built without loading it;
// the preset itself is read from its file at the first request and then kept. The time stamp lets
// the cache see whether the file has changed. File times count microseconds from this date, so
// 1500000 is 1.5 seconds after it, and both conversions must share this start.
const boost::posix_time::ptime kEpoch(boost::gregorian::date(1970, 1, 1));
}

ProxyPreset::ProxyPreset(zereviz::UTF16String name, zereviz::utility::Guid uniqueID, uint32_t exporterClassID,
                         uint32_t exporterFileType, IPresetRef preset, const zereviz::UTF16String& filePath,
                         boost::posix_time::ptime timeStamp)
    : mName(std::move(name)), mUniqueID(uniqueID), mPreset(std::move(preset)), mExporterClassID(exporterClassID),
      mExporterFileType(exporterFileType), mFilePath(filePath), mTimeStamp(timeStamp)
{
}

ProxyPreset::~ProxyPreset() = default;

IPresetRef ProxyPreset::GetPreset()
{
    if (!mPreset)
        mPreset = FileBasedPresetHandler::ReadPresetFromFile(mFilePath);
    return mPreset;
}

ProxyPreset MakeProxyPreset(const IPresetRef& preset, const zereviz::filesupport::File& file)
{
    boost::posix_time::ptime stamp; // not-a-date-time
    zereviz::UTF16String path;
    if (file.Exists()) {
        stamp = FileTimeToPtime(file.Modified());
        path = file.FullPath();
    }
    if (!preset)
        throw QDR::NullInterfaceException();
    return ProxyPreset(preset->GetPresetName(), preset->GetPresetID(), preset->GetExporterClassID(),
                       preset->GetExporterFileType(), preset, path, stamp);
}

boost::posix_time::ptime FileTimeToPtime(zereviz::filesupport::FileTime time)
{
    return kEpoch + boost::posix_time::microseconds(time);
}

zereviz::filesupport::FileTime PtimeToFileTime(const boost::posix_time::ptime& time)
{
    // A special time such as not-a-date-time has no usable count, so test is_special before
    // calling.
    return (time - kEpoch).total_microseconds();
}

} // namespace TranscodeCore
