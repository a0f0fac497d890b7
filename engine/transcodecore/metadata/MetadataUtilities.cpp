/*
 * Gives the metadata code its lookups and small edits. Timecode formats and exporter flags come
 * from constant tables searched from the top, field and audio texts from switches with a default,
 * so an unlisted value yields a fallback and not an error. No state is kept between calls. The
 * functions that take an exporter module throw NullInterfaceException when it is null, and
 * GetTemplateFolderDir creates folders on disk as it goes.
 */
#include "transcodecore/XMPHelpers.h"

#include "QDR/Exceptions.h"
#include "XMPInternal.h"

namespace TranscodeCore {

namespace {

struct ModeFormat {
    qelmediatypes::TimeDisplay mode;
    const char16_t* format;
};
// Searched in this order when reading a format: the 23.976 one first.
constexpr ModeFormat kModeFormats[] = {
    {110, u"23976Timecode"},       {100, u"24Timecode"}, {101, u"25Timecode"}, {102, u"2997DropTimecode"},
    {103, u"2997NonDropTimecode"}, {104, u"30Timecode"}, {105, u"50Timecode"}, {106, u"5994DropTimecode"},
    {107, u"5994NonDropTimecode"}, {108, u"60Timecode"},
};

// Packs the first character into the highest byte: "dvd " becomes 0x64766420. The array of 5
// admits exactly four characters and the NUL, so padding spaces must be written out. The uint8_t
// casts keep a negative char from setting bits of the other bytes.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kAnyFileType = 0; // matches every file type of its class

// A kAnyFileType row must stand below the specific rows of its class, or it hides them. 'QVT '
// with 'mpg2' stops at its own row, while 'QVT ' with 'FLVN' falls through to the class row and
// gets 0.
struct FlagRow {
    uint32_t classID;
    uint32_t fileType;
    unsigned long flags;
};
// First matching row wins; a pair that matches no row gets 0.
constexpr FlagRow kFlagRows[] = {
    {FourCC("QVT "), FourCC("h264"), kXMPFlagSidecarForMP4Only},
    {FourCC("QVT "), FourCC("mpg4"), kXMPFlagSidecarForMP4Only},
    {FourCC("QVT "), FourCC("mpg2"), kXMPFlagSidecarOnly},
    {FourCC("QVT "), FourCC("mbd "), kXMPFlagSidecarOnly},
    {FourCC("QVT "), FourCC("dvd "), kXMPFlagSidecarOnly},
    {FourCC("QVT "), FourCC("hbd "), kXMPFlagNotSupported},
    {FourCC("QVT "), FourCC("TRVQ"), kXMPFlagNotSupported},
    {FourCC("QVT "), FourCC("TRVW"), kXMPFlagNotSupported},
    {FourCC("QVT "), FourCC("aud "), kXMPFlagNotSupported},
    {FourCC("QVT "), kAnyFileType, 0},
    {FourCC("????"), FourCC("AIFF"), kXMPFlagNotSupported},
    {FourCC("????"), FourCC("DIBB"), kXMPFlagNotSupported},
    {FourCC("????"), FourCC("DPX "), kXMPFlagNotSupported},
    {FourCC("????"), FourCC("TPIC"), kXMPFlagNotSupported},
    {FourCC("????"), kAnyFileType, 0},
    {FourCC("GIFf"), FourCC("GIFf"), kXMPFlagNotSupported},
    {FourCC("GIFS"), FourCC("GIFf"), kXMPFlagNotSupported},
    {FourCC("P2MX"), FourCC("MXF "), kXMPFlagSidecarOnly | kXMPFlagUseLastOutputFile},
};

constexpr uint32_t kQVTExporterClass = FourCC("QVT ");
constexpr uint32_t kFLVFileType = FourCC("FLVN");

} // namespace

// A mode outside the table gives an empty string.
zereviz::UTF16String GetTimecodeFormatForDisplayMode(qelmediatypes::TimeDisplay mode)
{
    for (const ModeFormat& row : kModeFormats)
        if (row.mode == mode)
            return row.format;
    return {};
}

// The inverse of GetTimecodeFormatForDisplayMode. The match is exact, so "25timecode" gives
// kTimeDisplay_Invalid, which NormalizeDisplayMode would turn into 29.97 drop-frame.
qelmediatypes::TimeDisplay GetDisplayModeForTimecodeFormat(const zereviz::UTF16String& format)
{
    for (const ModeFormat& row : kModeFormats)
        if (format == row.format)
            return row.mode;
    return qelmediatypes::kTimeDisplay_Invalid;
}

qelmediatypes::TimeDisplay NormalizeDisplayMode(qelmediatypes::TimeDisplay mode)
{
    if (mode == qelmediatypes::kTimeDisplay_AudioSamples || mode == qelmediatypes::kTimeDisplay_Milliseconds ||
        mode == qelmediatypes::kTimeDisplay_Invalid)
        return qelmediatypes::kTimeDisplay_2997DropTimecode;
    return mode;
}

// Every value but 1 and 2, unknown ones too, reads as Progressive.
zereviz::UTF16String ConvertFieldOrderToString(uint32_t fieldOrder)
{
    switch (fieldOrder) {
    case 1: return u"Upper";
    case 2: return u"Lower";
    default: return u"Progressive";
    }
}

// Types 1 and 2 share one text, so the sample type cannot always be recovered from it.
zereviz::UTF16String ConvertSampleSizeToString(Kvx::AudioSampleType sampleType)
{
    switch (sampleType) {
    case 1:
    case 2: return u"8Int";
    case 3: return u"16Int";
    case 4: return u"24Int";
    case 5: return u"32Int";
    case 6: return u"32Float";
    case 7: return u"Compressed";
    case 8: return u"Packed";
    default: return u"Other";
    }
}

zereviz::UTF16String ConvertChannelToString(Kvx::AudioChannelType channelType)
{
    switch (channelType) {
    case 0: return u"Mono";
    case 1: return u"Stereo";
    case 2: return u"5.1";
    case 3: return u"16 Channel";
    default: return u"Other";
    }
}

// True only for the 'QVT ' class with file type 'FLVN' and a .flv or .f4v path. Both sides are
// case-folded, so clip.F4V passes. An empty path ends in false, but a null module throws whatever
// the path.
bool IsValidCuePointTransferSetting(const zereviz::UTF16String& outputPath,
                                    const QDR::InterfaceRef<Zq::IExporterModule>& module)
{
    const zereviz::UTF16String extension =
        outputPath.empty() ? zereviz::UTF16String() : zereviz::filesupport::File(outputPath).GetExtension(true);
    if (!module)
        throw QDR::NullInterfaceException();
    if (module->GetClassID() != kQVTExporterClass)
        return false;
    if (module->GetFileType() != kFLVFileType)
        return false;
    const zereviz::UTF16String folded = zereviz::utility::FoldCase(extension);
    return folded == zereviz::utility::FoldCase(u".flv") || folded == zereviz::utility::FoldCase(u".f4v");
}

// Encoder::WriteOutputXMP deletes the same two properties itself, so a change to this list belongs
// there too.
void RemoveXMPHistory(XMPMeta& xmp)
{
    xmp.DeleteProperty(kXMP_NS_XMP_MM, "Ingredients");
    xmp.DeleteProperty(kXMP_NS_XMP_MM, "Pantry");
}

qeltemporalxmp::XMPTemporalMetadataInfo CopyMarkerWithTimes(const qeltemporalxmp::XMPTemporalMetadataInfo& marker,
                                                            XMP_Int64 start, XMP_Int64 duration)
{
    using Info = qeltemporalxmp::XMPTemporalMetadataInfo;
    // start and duration must be in ticks: both get the rate kTickRate / 1, whatever rates the
    // source marker had.
    Info copy(marker.GetMarkerField(Info::kFieldName), marker.GetMarkerField(Info::kFieldComment), start,
              qeltemporalxmp::kTickRate, 1, duration, qeltemporalxmp::kTickRate, 1,
              marker.GetMarkerField(Info::kFieldType), marker.GetMarkerField(Info::kFieldLocation),
              marker.GetMarkerField(Info::kFieldTarget), marker.GetMarkerField(Info::kFieldCuePointType),
              marker.GetCuePointParams(), marker.GetMarkerField(Info::kFieldSpeaker),
              marker.GetMarkerField(Info::kFieldProbability));
    return copy;
}

XMPFlags GetXMPFlags(QDR::InterfaceRef<Zq::IExporterModule> module)
{
    if (!module)
        throw QDR::NullInterfaceException();
    const uint32_t fileType = module->GetFileType();
    if (!module)
        throw QDR::NullInterfaceException();
    const uint32_t classID = module->GetClassID();
    // Gives up this function's own reference, as module came by value; the search needs just the
    // two codes read above.
    module.Reset();
    for (const FlagRow& row : kFlagRows)
        if (row.classID == classID && (row.fileType == kAnyFileType || row.fileType == fileType))
            return XMPFlags(row.flags);
    return XMPFlags(0);
}

// Keeping markers matters to Encoder::WriteOutputXMP, which deletes the Tracks property when that
// bit is missing.
XMPFlags GetDefaultXMPExportOptions() { return XMPFlags(kXMPExportEmbed | kXMPExportKeepMarkers); }

zereviz::filesupport::Dir GetTemplateFolderDir(bool exportTemplates)
{
    zereviz::filesupport::Dir folder = zereviz::filesupport::Dir::GlobalPrefDir();
    // Goes down one level at a time, so each parent is there before its child is created. Merely
    // asking for the folder therefore puts the whole path on disk.
    for (const char16_t* level : {u"Tollan", u"Common", u"QVT", u"5.0"}) {
        folder = folder.Child(level);
        if (!folder.Exists())
            folder.Create();
    }
    folder = folder.Child(exportTemplates ? u"Export Templates" : u"Preservation Rules");
    if (!folder.Exists())
        folder.Create();
    return folder;
}

} // namespace TranscodeCore
