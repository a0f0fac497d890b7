// The keyed forms of the server records.
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace QT32Link {

using qelmarshal::AddToObject;
using qelmarshal::AppendToArray;
using qelmarshal::GetVariantInObject;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;
using qelmarshal::ObjectHasProperty;

namespace {

// A required array member: absent or not an array throws bad_any_cast.
const Array& requiredArray(const Object& map, const char* key) { return AsArray(GetVariantInObject(map, key)); }

} // namespace

// --- writers ---

Variant MakeRecordVariant(const QT32VideoCodecDialogData& r)
{
    // The prefix and the field name form one flat key, dot included; a nested object appears only
    // where a member is itself built by another record writer. ReadRecord for this type looks up
    // the same three strings, so a key renamed here must be renamed there too, and at the other
    // end of the call.
    Variant o = MakeObject();
    AddVariantToObject(o, "inVideoCodecDialogData.mVideoCodecFourCC", r.mVideoCodecFourCC);
    AddVariantToObject(o, "inVideoCodecDialogData.mWasCancelled", r.mWasCancelled);
    AddVariantToObject(o, "inVideoCodecDialogData.mVideoCodecPrivateData", r.mVideoCodecPrivateData);
    return o;
}

// The input and output halves of the conversion share one record. A request therefore carries
// mOutCodecSettings and the result code with whatever the caller left in them, and the matching
// reader takes all five keys back, overwriting the inputs as well as the outputs.
Variant MakeRecordVariant(const QT32ConvertCodecSettingsData& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "inConvertSettings.mInIsVideoCodec", r.mInIsVideoCodec);
    AddVariantToObject(o, "inConvertSettings.mInCodecFourCC", r.mInCodecFourCC);
    AddVariantToObject(o, "inConvertSettings.mInQTAtomContainer", r.mInQTAtomContainer);
    AddVariantToObject(o, "inConvertSettings.mOutCodecSettings", r.mOutCodecSettings);
    AddVariantToObject(o, "inConvertSettings.mOutConvertSettingsResultCode", r.mOutConvertSettingsResultCode);
    return o;
}

// A marker has no exporter or sequence field of its own. It belongs to an export through the array
// that holds it, so its position in that array is the one thing that tells two markers with equal
// contents apart.
Variant MakeRecordVariant(const ExportMarkerData& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "ExportMarkerData.mTime", r.mTime);
    AddVariantToObject(o, "ExportMarkerData.mDuration", r.mDuration);
    AddVariantToObject(o, "ExportMarkerData.mNameStr", r.mNameStr);
    AddVariantToObject(o, "ExportMarkerData.mCommentStr", r.mCommentStr);
    AddVariantToObject(o, "ExportMarkerData.mChapterStr", r.mChapterStr);
    AddVariantToObject(o, "ExportMarkerData.mHREFStr", r.mHREFStr);
    AddVariantToObject(o, "ExportMarkerData.mTargetStr", r.mTargetStr);
    AddVariantToObject(o, "ExportMarkerData.mMarkerType", r.mMarkerType);
    AddVariantToObject(o, "ExportMarkerData.mDVDMarkerType", r.mDVDMarkerType);
    return o;
}

// Keeps the order of the vector: markers A, B, C become elements 0, 1, 2. An empty vector gives an
// empty array, not an empty Variant, so the key that holds the list is written even for an export
// without markers.
Variant MakeRecordListVariant(const std::vector<ExportMarkerData>& list)
{
    Variant a = MakeArray();
    // Each element goes through the ExportMarkerData overload above, so a field added to that
    // writer reaches every list without a change here.
    for (const ExportMarkerData& m : list)
        AppendToArray(a, MakeRecordVariant(m));
    return a;
}

// Writes the whole export description in a single object. Fields that go with a switch, such as
// mMaxBitrate with mDoBitrate or mKeyframeEveryNFrames with mDoKeyframes, are written whatever the
// switch says, so the receiver has to look at the switch before it uses the value.
Variant MakeRecordVariant(const StartExportData& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "inStartExportData.mFilePath", r.mFilePath);
    AddVariantToObject(o, "inStartExportData.mExportVideo", r.mExportVideo);
    AddVariantToObject(o, "inStartExportData.mExportAudio", r.mExportAudio);
    // Start, end and ticks per second are passed on unconverted, so the two times mean nothing
    // without the third. With 1000 ticks per second, for instance, a start of 2000 and an end of
    // 5000 would span 3 seconds.
    AddVariantToObject(o, "inStartExportData.mExportStartTime", r.mExportStartTime);
    AddVariantToObject(o, "inStartExportData.mExportEndTime", r.mExportEndTime);
    AddVariantToObject(o, "inStartExportData.mTicksPerSecond", r.mTicksPerSecond);
    AddVariantToObject(o, "inStartExportData.mVideoCodecFourCC", r.mVideoCodecFourCC);
    AddVariantToObject(o, "inStartExportData.mVideoCodecQuality", r.mVideoCodecQuality);
    AddVariantToObject(o, "inStartExportData.mVideoBitDepth", r.mVideoBitDepth);
    AddVariantToObject(o, "inStartExportData.mUse8BitGrayscale", r.mUse8BitGrayscale);
    AddVariantToObject(o, "inStartExportData.mVideoCodecPrefsData", r.mVideoCodecPrefsData);
    AddVariantToObject(o, "inStartExportData.mRenderAsDeepColor", r.mRenderAsDeepColor);
    AddVariantToObject(o, "inStartExportData.mRenderAsPreview", r.mRenderAsPreview);
    AddVariantToObject(o, "inStartExportData.m24pCompile", r.m24pCompile);
    AddVariantToObject(o, "inStartExportData.mDo24pSplitFrameEncode", r.mDo24pSplitFrameEncode);
    AddVariantToObject(o, "inStartExportData.mFrameKitWidth", r.mFrameKitWidth);
    AddVariantToObject(o, "inStartExportData.mFrameKitHeight", r.mFrameKitHeight);
    AddVariantToObject(o, "inStartExportData.mFrameKitRate", r.mFrameKitRate);
    AddVariantToObject(o, "inStartExportData.mQTVideoTimescale", r.mQTVideoTimescale);
    AddVariantToObject(o, "inStartExportData.mQTVideoSampleSize", r.mQTVideoSampleSize);
    AddVariantToObject(o, "inStartExportData.mQTPixelFormat", r.mQTPixelFormat);
    AddVariantToObject(o, "inStartExportData.mPXPixelFormat", r.mPXPixelFormat);
    AddVariantToObject(o, "inStartExportData.mUsingYUVPixelFormat", r.mUsingYUVPixelFormat);
    AddVariantToObject(o, "inStartExportData.mUsingCwlNativeFormat", r.mUsingCwlNativeFormat);
    AddVariantToObject(o, "inStartExportData.mExpandStills", r.mExpandStills);
    AddVariantToObject(o, "inStartExportData.mKeyframeEveryNFrames", r.mKeyframeEveryNFrames);
    AddVariantToObject(o, "inStartExportData.mDoKeyframes", r.mDoKeyframes);
    AddVariantToObject(o, "inStartExportData.mMaxBitrate", r.mMaxBitrate);
    AddVariantToObject(o, "inStartExportData.mDoBitrate", r.mDoBitrate);
    AddVariantToObject(o, "inStartExportData.mReorderFrames", r.mReorderFrames);
    // The aspect ratio is sent as two separate numbers, not as one ratio value like the PAR member
    // that the movie video reader takes, so both halves must be set together.
    AddVariantToObject(o, "inStartExportData.mPixelAspectNum", r.mPixelAspectNum);
    AddVariantToObject(o, "inStartExportData.mPixelAspectDen", r.mPixelAspectDen);
    AddVariantToObject(o, "inStartExportData.mFieldType", r.mFieldType);
    AddVariantToObject(o, "inStartExportData.mVideoPosterFrameTickTime", r.mVideoPosterFrameTickTime);
    AddVariantToObject(o, "inStartExportData.mAudioCodecFourCC", r.mAudioCodecFourCC);
    AddVariantToObject(o, "inStartExportData.mAudioFrameRate", r.mAudioFrameRate);
    AddVariantToObject(o, "inStartExportData.mAudioNumChannels", r.mAudioNumChannels);
    AddVariantToObject(o, "inStartExportData.mAudioSampleType", r.mAudioSampleType);
    // The one member that needs a record writer of its own. MakeRecordListVariant has already
    // produced a Variant, so it is stored with AddToObject, while the plain fields go through
    // AddVariantToObject, which takes them in their native types.
    AddToObject(o, "inStartExportData.mExportMarkers", MakeRecordListVariant(r.mExportMarkers));
    AddVariantToObject(o, "inStartExportData.mLegacyQTCodecsAndGamma", r.mLegacyQTCodecsAndGamma);
    AddVariantToObject(o, "inStartExportData.mPremulAlpha", r.mPremulAlpha);
    AddVariantToObject(o, "inStartExportData.mAlphaMatteColor", r.mAlphaMatteColor);
    AddVariantToObject(o, "inStartExportData.mInvertAlpha", r.mInvertAlpha);
    return o;
}

// These keys carry no record prefix, unlike those of the export and codec records. The names are
// therefore part of the call format as they stand, and adding a prefix for uniformity would change
// what the receiver has to look up.
Variant MakeRecordVariant(const TrimMovieParams& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "TrimIn", r.TrimIn);
    AddVariantToObject(o, "Duration", r.Duration);
    AddVariantToObject(o, "Scale", r.Scale);
    AddVariantToObject(o, "SampleSize", r.SampleSize);
    AddVariantToObject(o, "Source", r.Source);
    AddVariantToObject(o, "Destination", r.Destination);
    return o;
}

// Used on its own type wherever a component description is embedded. The keys keep the
// inQTCompDesc prefix even inside another record, which lets the one reader for this type serve
// every enclosing record.
Variant MakeRecordVariant(const QTCompDesc& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "inQTCompDesc.mQTComponentDesc_componentType", r.mQTComponentDesc_componentType);
    AddVariantToObject(o, "inQTCompDesc.mQTComponentDesc_componentSubType", r.mQTComponentDesc_componentSubType);
    AddVariantToObject(o, "inQTCompDesc.mQTComponentDesc_componentManufacturer",
                       r.mQTComponentDesc_componentManufacturer);
    AddVariantToObject(o, "inQTCompDesc.mQTComponentDesc_componentFlags", r.mQTComponentDesc_componentFlags);
    AddVariantToObject(o, "inQTCompDesc.mQTComponentDesc_componentFlagsMask", r.mQTComponentDesc_componentFlagsMask);
    return o;
}

// Travels in both directions: it is nested in the use-component request below, and the readers
// take it back from replies with the same three keys.
Variant MakeRecordVariant(const QTVOutOperationResult& r)
{
    Variant o = MakeObject();
    AddVariantToObject(o, "inOperationResult.mOperationResult", r.mOperationResult);
    AddVariantToObject(o, "inOperationResult.mApplicationUsingComponentName", r.mApplicationUsingComponentName);
    AddVariantToObject(o, "inOperationResult.mQTResultCode", r.mQTResultCode);
    return o;
}

Variant MakeRecordVariant(const QTVOutUseComponentData& r)
{
    Variant o = MakeObject();
    // The description and the operation result become objects of their own under these keys, with
    // their own prefixes inside. The description's type, for example, sits at
    // inUseComponentData.mQTComponentDescription, then
    // inQTCompDesc.mQTComponentDesc_componentType, and the reader has to descend in the same two
    // steps.
    AddToObject(o, "inUseComponentData.mQTComponentDescription", MakeRecordVariant(r.mQTComponentDescription));
    AddVariantToObject(o, "inUseComponentData.mQTAtomIDForDisplayMode", r.mQTAtomIDForDisplayMode);
    AddVariantToObject(o, "inUseComponentData.mDisplayModeID", r.mDisplayModeID);
    AddVariantToObject(o, "inUseComponentData.mApplicationName", r.mApplicationName);
    AddToObject(o, "inUseComponentData.mVOutOperationResult", MakeRecordVariant(r.mVOutOperationResult));
    return o;
}

// --- readers ---

void ReadRecord(const Object& m, QT32VideoCodecDialogData& r)
{
    // Readers fill the caller's record in place, field by field. If a lookup throws part of the
    // way through, the fields read before it keep their new values and the rest keep their old
    // ones, so a record should be used only after its reader has returned.
    r.mVideoCodecFourCC = GetInt32FromObject(m, "inVideoCodecDialogData.mVideoCodecFourCC");
    r.mWasCancelled = GetBoolFromObject(m, "inVideoCodecDialogData.mWasCancelled");
    GetBinaryDataFromObject(m, "inVideoCodecDialogData.mVideoCodecPrivateData", r.mVideoCodecPrivateData);
}

// The report is matched to a request by its identifiers: ExportRequestRegistry files a frame with
// its exporter, frame identifier and frame number, and all three come back here next to the result
// code. A wrong key for any of them would break that match rather than just lose a detail.
void ReadRecord(const Object& m, ExportFrameReceivedData& r)
{
    r.mExporterInstanceID = GetGuidFromObject(m, "inFrameReceivedData.mExporterInstanceID");
    r.mPublishedFrameIdentifier = GetGuidFromObject(m, "inFrameReceivedData.mPublishedFrameIdentifier");
    r.mFrameNumber = GetInt32FromObject(m, "inFrameReceivedData.mFrameNumber");
    r.mExporterResultCode = GetInt32FromObject(m, "inFrameReceivedData.mExporterResultCode");
}

void ReadRecord(const Object& m, ExportAudioDataReceived& r)
{
    r.mExporterInstanceID = GetGuidFromObject(m, "inAudioDataReceived.mExporterInstanceID");
    r.mPublishedAudioDataIdentifier = GetGuidFromObject(m, "inAudioDataReceived.mPublishedAudioDataIdentifier");
    // Sample positions need 64 bits. At 48000 samples a second, a signed 32-bit count would run
    // out at 2147483647, after about 12.4 hours. The registry files audio requests without a
    // sample range, so it has nothing to compare these two values with.
    r.mStartingAudioSample = GetInt64FromObject(m, "inAudioDataReceived.mStartingAudioSample");
    r.mNumAudioSamples = GetInt64FromObject(m, "inAudioDataReceived.mNumAudioSamples");
    r.mExporterResultCode = GetInt32FromObject(m, "inAudioDataReceived.mExporterResultCode");
}

// There is no request identifier besides the exporter's, because the registry keeps completions in
// a map keyed by exporter. One exporter can thus have one completion waiting at a time.
void ReadRecord(const Object& m, ExportCompletedData& r)
{
    r.mExporterInstanceID = GetGuidFromObject(m, "inExportCompletedData.mExporterInstanceID");
    r.mServerResultCode = GetInt32FromObject(m, "inExportCompletedData.mServerResultCode");
}

// The counterpart of the writer for the same type. Reading the input fields back as well means the
// caller's record ends up as the reply describes it, not as it was before the call.
void ReadRecord(const Object& m, QT32ConvertCodecSettingsData& r)
{
    r.mInIsVideoCodec = GetBoolFromObject(m, "inConvertSettings.mInIsVideoCodec");
    r.mInCodecFourCC = GetInt32FromObject(m, "inConvertSettings.mInCodecFourCC");
    GetBinaryDataFromObject(m, "inConvertSettings.mInQTAtomContainer", r.mInQTAtomContainer);
    GetBinaryDataFromObject(m, "inConvertSettings.mOutCodecSettings", r.mOutCodecSettings);
    r.mOutConvertSettingsResultCode = GetInt32FromObject(m, "inConvertSettings.mOutConvertSettingsResultCode");
}

void ReadRecord(const Object& m, QT32VideoCodecData& r)
{
    r.subType = GetInt32FromObject(m, "inCodecData.subType");
    r.vendor = GetInt32FromObject(m, "inCodecData.vendor");
    GetWStringFromObject(m, "inCodecData.name", r.name);
    r.canSetDataRate = GetBoolFromObject(m, "inCodecData.canSetDataRate");
    // Looked up without a presence test, unlike the channel list of the audio codec record, so the
    // key is expected in every video codec entry.
    VariantToInt32Array(GetVariantInObject(m, "inCodecData.videoDepthsArray"), r.videoDepthsArray);
    r.canDelta = GetBoolFromObject(m, "inCodecData.canDelta");
    r.canDoQuality = GetBoolFromObject(m, "inCodecData.canDoQuality");
    r.hasSetup = GetBoolFromObject(m, "inCodecData.hasSetup");
    r.fixedFieldType = GetInt32FromObject(m, "inCodecData.fixedFieldType");
    // The list is required, though it may be empty. Array(...) makes a copy that lives as long as
    // the loop, so the iteration does not depend on who owns the referenced array. Values are
    // appended, not assigned: a record that already held 2 rates and read 3 more would end with 5,
    // so start from a fresh record.
    for (const Variant& e : Array(requiredArray(m, "inCodecData.fixedFrameRates")))
        r.fixedFrameRates.push_back(VariantToFrameRate(e));
    r.minWidth = GetInt32FromObject(m, "inCodecData.minWidth");
    r.minHeight = GetInt32FromObject(m, "inCodecData.minHeight");
    r.maxWidth = GetInt32FromObject(m, "inCodecData.maxWidth");
    r.maxHeight = GetInt32FromObject(m, "inCodecData.maxHeight");
    // Same rule as the frame rates: required, copied for the loop and appended. If this list is
    // missing, the exception leaves the names, depths, frame rates and size limits already stored.
    for (const Variant& e : Array(requiredArray(m, "inCodecData.fixedPARs")))
        r.fixedPARs.push_back(VariantToPixelAspectRatio(e));
    r.defaultQuality = GetInt32FromObject(m, "inCodecData.defaultQuality");
    r.defaultKeyFrameRate = GetInt32FromObject(m, "inCodecData.defaultKeyFrameRate");
    r.doesReorder = GetBoolFromObject(m, "inCodecData.doesReorder");
    r.notICMCodec = GetBoolFromObject(m, "inCodecData.notICMCodec");
    r.codecSupportsYUVPixelFormat = GetBoolFromObject(m, "inCodecData.codecSupportsYUVPixelFormat");
    r.codecPixelFormat = GetInt32FromObject(m, "inCodecData.codecPixelFormat");
    r.supports8BitGrayscale = GetBoolFromObject(m, "inCodecData.supports8BitGrayscale");
}

void ReadRecord(const Object& m, QT32AudioCodecData& r)
{
    r.codecID = GetInt32FromObject(m, "inAudioCodecData.codecID");
    GetWStringFromObject(m, "inAudioCodecData.codecName", r.codecName);
    r.hasSetup = GetBoolFromObject(m, "inAudioCodecData.hasSetup");
    // An entry without the channel list is valid. Testing first keeps the missing key away from
    // VariantToInt32Array and leaves r.audioChannelsArray as it was.
    if (ObjectHasProperty(m, "inAudioCodecData.audioChannelsArray"))
        VariantToInt32Array(GetVariantInObject(m, "inAudioCodecData.audioChannelsArray"), r.audioChannelsArray);
    r.supportedSampleRateMin = GetDoubleFromObject(m, "inAudioCodecData.supportedSampleRateMin");
    r.supportedSampleRateMax = GetDoubleFromObject(m, "inAudioCodecData.supportedSampleRateMax");
}

void ReadRecord(const Object& m, QTImportableFileExtensionItem& r)
{
    GetWStringFromObject(m, "inImportableFileExtensionItem.extension", r.extension);
    GetWStringFromObject(m, "inImportableFileExtensionItem.description", r.description);
}

// Serves successful and failed opens alike: the movie identifier goes through the optional GUID
// helper and the importer error is read only if present. A missing error key leaves the field at
// its earlier value, so the record's initial value decides what absence means.
void ReadRecord(const Object& m, OpenMovieFromFileResult& r)
{
    GetOptionalGuidFromObject(m, "MovieIdentifier", r.MovieIdentifier);
    if (ObjectHasProperty(m, "ImporterSDKErrorResult"))
        r.ImporterSDKErrorResult = GetInt32FromObject(m, "ImporterSDKErrorResult");
    // Not guarded like the error code above. The flexibility lies one level down, where each
    // section of the properties may be missing.
    r.MovieProperties = GetRecordFromObject<MovieProperties>(m, "MovieProperties");
}

void ReadRecord(const Object& m, MovieProperties& r)
{
    if (ObjectHasProperty(m, "Video"))
        r.Video = GetRecordFromObject<MovieVideoProperties>(m, "Video");
    if (ObjectHasProperty(m, "Audio"))
        r.Audio = GetRecordFromObject<MovieAudioProperties>(m, "Audio");
    if (ObjectHasProperty(m, "Timecode"))
        r.Timecode = GetRecordFromObject<MovieTimecodeProperties>(m, "Timecode");
}

// Keys are bare names and repeat across sections: Duration occurs in both video and audio. They
// stay apart because each section is a separate object, so these readers must be given the section
// and not the enclosing properties.
void ReadRecord(const Object& m, MovieVideoProperties& r)
{
    r.Duration = GetInt32FromObject(m, "Duration");
    r.Scale = GetInt32FromObject(m, "Scale");
    r.SampleSize = GetInt32FromObject(m, "SampleSize");
    r.PAR = GetPixelAspectRatioFromObject(m, "PAR");
    r.Width = GetInt32FromObject(m, "Width");
    r.Height = GetInt32FromObject(m, "Height");
    r.PixelDepth = GetInt32FromObject(m, "PixelDepth");
    r.PosterFrame = GetInt32FromObject(m, "PosterFrame");
    r.CodecFourCC = GetInt32FromObject(m, "CodecFourCC");
    // The list must be present whenever the Video section is, since requiredArray throws
    // otherwise. Formats are appended in the order received, again on the assumption that the
    // record starts empty.
    for (const Variant& e : Array(requiredArray(m, "SupportedPixelFormats")))
        r.SupportedPixelFormats.push_back(VariantToPixelFormat(e));
    r.CanBeReadAsNativePixelFormat = GetBoolFromObject(m, "CanBeReadAsNativePixelFormat");
    r.HasPulldown = GetBoolFromObject(m, "HasPulldown");
    r.IsAdvancedPulldown = GetBoolFromObject(m, "IsAdvancedPulldown");
    r.PulldownStartIndex = GetInt32FromObject(m, "PulldownStartIndex");
    r.CreationHours = GetInt32FromObject(m, "CreationHours");
    r.CreationMinutes = GetInt32FromObject(m, "CreationMinutes");
    r.CreationSeconds = GetInt32FromObject(m, "CreationSeconds");
    r.CreationDay = GetInt32FromObject(m, "CreationDay");
    r.CreationMonth = GetInt32FromObject(m, "CreationMonth");
    r.CreationYear = GetInt32FromObject(m, "CreationYear");
}

void ReadRecord(const Object& m, MovieAudioProperties& r)
{
    r.TrackCount = GetInt32FromObject(m, "TrackCount");
    r.ChannelCount = GetInt32FromObject(m, "ChannelCount");
    // Read as 64 bits, while the video section's Duration is read as 32. The two are separate
    // values and should not be copied into each other without a range check.
    r.Duration = GetInt64FromObject(m, "Duration");
    r.SampleRate = GetDoubleFromObject(m, "SampleRate");
    r.SDKSampleType = GetInt32FromObject(m, "SDKSampleType");
    r.QTFormatID = GetInt32FromObject(m, "QTFormatID");
    VariantToInt32Array(GetVariantInObject(m, "ChannelLayout"), r.ChannelLayout);
}

void ReadRecord(const Object& m, MovieTimecodeProperties& r)
{
    r.HasTimecode = GetBoolFromObject(m, "HasTimecode");
    // With the flag false, the remaining keys are never looked up, so the sender may leave them
    // out. The strings and scales then keep their earlier contents, and callers must test
    // HasTimecode before using them.
    if (!r.HasTimecode)
        return;
    GetUTF8StringFromObject(m, "OriginalTime", r.OriginalTime);
    r.OriginalScale = GetInt32FromObject(m, "OriginalScale");
    r.OriginalSampleSize = GetInt32FromObject(m, "OriginalSampleSize");
    GetUTF8StringFromObject(m, "AlternateTime", r.AlternateTime);
    r.AlternateScale = GetInt32FromObject(m, "AlternateScale");
    r.AlternateSampleSize = GetInt32FromObject(m, "AlternateSampleSize");
    GetUTF8StringFromObject(m, "OriginalReel", r.OriginalReel);
    GetUTF8StringFromObject(m, "AlternateReel", r.AlternateReel);
    GetUTF8StringFromObject(m, "LogComment", r.LogComment);
}

void ReadRecord(const Object& m, QTCompDesc& r)
{
    // The helper returns a signed value and the cast restores the unsigned one, because conversion
    // to uint32_t works modulo 2^32. A sent value of 0x80000000 that arrives as -2147483648
    // becomes 2147483648 again, with the same bits. Values up to 0x7FFFFFFF are unaffected.
    r.mQTComponentDesc_componentType = uint32_t(GetInt32FromObject(m, "inQTCompDesc.mQTComponentDesc_componentType"));
    r.mQTComponentDesc_componentSubType =
        uint32_t(GetInt32FromObject(m, "inQTCompDesc.mQTComponentDesc_componentSubType"));
    r.mQTComponentDesc_componentManufacturer =
        uint32_t(GetInt32FromObject(m, "inQTCompDesc.mQTComponentDesc_componentManufacturer"));
    r.mQTComponentDesc_componentFlags = uint32_t(GetInt32FromObject(m, "inQTCompDesc.mQTComponentDesc_componentFlags"));
    r.mQTComponentDesc_componentFlagsMask =
        uint32_t(GetInt32FromObject(m, "inQTCompDesc.mQTComponentDesc_componentFlagsMask"));
}

// Also called for nested results, in the use-component and active display mode records, so a key
// changed here affects replies of several calls.
void ReadRecord(const Object& m, QTVOutOperationResult& r)
{
    r.mOperationResult = GetInt32FromObject(m, "inOperationResult.mOperationResult");
    GetWStringFromObject(m, "inOperationResult.mApplicationUsingComponentName", r.mApplicationUsingComponentName);
    r.mQTResultCode = GetInt32FromObject(m, "inOperationResult.mQTResultCode");
}

void ReadRecord(const Object& m, QTVOutDisplayModeInfo& r)
{
    r.mWidth = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mWidth");
    r.mHeight = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mHeight");
    // Resolution and refresh arrive twice, as an integer form and as a float. Both are stored as
    // received; neither is computed from the other here, so code that changes one has to update
    // its partner.
    r.mResolution_XFixed = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mResolution_XFixed");
    r.mResolution_XFloat = GetFloatFromObject(m, "inQTVOutDisplayModeInfo.mResolution_XFloat");
    r.mResolution_YFixed = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mResolution_YFixed");
    r.mResolution_YFloat = GetFloatFromObject(m, "inQTVOutDisplayModeInfo.mResolution_YFloat");
    r.mRefresh_Fixed = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mRefresh_Fixed");
    r.mRefresh_Float = GetFloatFromObject(m, "inQTVOutDisplayModeInfo.mRefresh_Float");
    r.mQTPixelType = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mQTPixelType");
    r.mQTAtomIDForMode = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mQTAtomIDForMode");
    r.mDisplayModeID = GetInt32FromObject(m, "inQTVOutDisplayModeInfo.mDisplayModeID");
    GetUTF8StringFromObject(m, "inQTVOutDisplayModeInfo.mDisplayModeName", r.mDisplayModeName);
}

void ReadRecord(const Object& m, QTVOutComponent& r)
{
    GetUTF8StringFromObject(m, "inQTVOutComponent.mVOutComponentName", r.mVOutComponentName);
    r.mQTComponentDescription = GetRecordFromObject<QTCompDesc>(m, "inQTVOutComponent.mQTComponentDescription");
    // A component without this key keeps its current mode list. When the key is there, the list is
    // replaced as a whole by assignment, in contrast to the appending loops of the codec reader.
    if (ObjectHasProperty(m, "inQTVOutComponent.mDisplayModes"))
        r.mDisplayModes =
            VariantToRecordList<QTVOutDisplayModeInfo>(GetVariantInObject(m, "inQTVOutComponent.mDisplayModes"));
}

// Mirrors the writer for this type, including the two nested objects. The reply therefore replaces
// the caller's description, mode and application name along with the operation result.
void ReadRecord(const Object& m, QTVOutUseComponentData& r)
{
    r.mQTComponentDescription = GetRecordFromObject<QTCompDesc>(m, "inUseComponentData.mQTComponentDescription");
    r.mQTAtomIDForDisplayMode = GetInt32FromObject(m, "inUseComponentData.mQTAtomIDForDisplayMode");
    r.mDisplayModeID = GetInt32FromObject(m, "inUseComponentData.mDisplayModeID");
    GetWStringFromObject(m, "inUseComponentData.mApplicationName", r.mApplicationName);
    r.mVOutOperationResult = GetRecordFromObject<QTVOutOperationResult>(m, "inUseComponentData.mVOutOperationResult");
}

// Both members are nested records, each read by its own overload. The mode and the result are
// independent lookups, and this reader does not consult the result before it fills in the mode.
void ReadRecord(const Object& m, QTVGetActiveDisplayModeData& r)
{
    r.mDisplayModeInfo = GetRecordFromObject<QTVOutDisplayModeInfo>(m, "inDisplayMode.mDisplayModeInfo");
    r.mOperationResult = GetRecordFromObject<QTVOutOperationResult>(m, "inDisplayMode.mOperationResult");
}

// Unwraps a reply of the form value, then QTVOutComponents, then an array of component records. A
// missing step at either level yields an empty vector, so callers cannot tell an absent list from
// a list of no components.
std::vector<QTVOutComponent> GetVOutComponentsFromReply(const Variant& reply)
{
    Variant value = GetVariantInObject(reply, "value");
    // Has to come before AsObject below, which needs an actual object to work on; an empty Variant
    // ends the function here with no components.
    if (!value)
        return {};
    Variant list = GetVariantInObject(AsObject(value), "QTVOutComponents");
    // The emptiness test plays the same part for the inner key. Both branches name the vector
    // type, since the conditional operator needs a common type and a bare {} is not allowed there.
    return list ? VariantToRecordList<QTVOutComponent>(list) : std::vector<QTVOutComponent>();
}

} // namespace QT32Link
