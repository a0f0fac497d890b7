// The data records the link client and the movie server exchange, shared by
// both. Fields are in declaration order, with their initial values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Kvx/BinaryData.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"
#include "qelmediatypes/FrameRate.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace QT32Service {

using WString = zereviz::UTF16String;
using Guid = zereviz::utility::Guid;

struct QT32VideoCodecDialogData {
    int32_t mVideoCodecFourCC = 0;
    bool mWasCancelled = true;
    Kvx::BinaryData mVideoCodecPrivateData;
    bool operator==(const QT32VideoCodecDialogData&) const = default;
};

struct ExportFrameReceivedData {
    Guid mExporterInstanceID;
    Guid mPublishedFrameIdentifier;
    int32_t mFrameNumber = 0;
    int32_t mExporterResultCode = -1;
    bool operator==(const ExportFrameReceivedData&) const = default;
};

struct ExportAudioDataReceived {
    Guid mExporterInstanceID;
    Guid mPublishedAudioDataIdentifier;
    int64_t mStartingAudioSample = 0;
    int64_t mNumAudioSamples = 0;
    int32_t mExporterResultCode = -1;
    bool operator==(const ExportAudioDataReceived&) const = default;
};

struct ExportCompletedData {
    Guid mExporterInstanceID;
    int32_t mServerResultCode = -1;
    bool operator==(const ExportCompletedData&) const = default;
};

struct QT32ConvertCodecSettingsData {
    bool mInIsVideoCodec = true;
    int32_t mInCodecFourCC = 0;
    Kvx::BinaryData mInQTAtomContainer;
    Kvx::BinaryData mOutCodecSettings;
    int32_t mOutConvertSettingsResultCode = 2;
    bool operator==(const QT32ConvertCodecSettingsData&) const = default;
};

struct QT32VideoCodecData {
    int32_t subType = 0;
    int32_t vendor = 0;
    WString name;
    bool canSetDataRate = false;
    std::vector<int32_t> videoDepthsArray;
    bool canDelta = false;
    bool canDoQuality = false;
    bool hasSetup = false;
    int32_t fixedFieldType = 4;
    std::vector<qelmediatypes::FrameRate> fixedFrameRates;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
    std::vector<qelmediatypes::PixelAspectRatio> fixedPARs;
    int32_t defaultQuality = 0;
    int32_t defaultKeyFrameRate = 0;
    bool doesReorder = false;
    bool notICMCodec = false;
    bool codecSupportsYUVPixelFormat = false;
    int32_t codecPixelFormat = 0;
    bool supports8BitGrayscale = false;
    bool operator==(const QT32VideoCodecData&) const = default;
};

struct QT32AudioCodecData {
    int32_t codecID = 0;
    WString codecName;
    bool hasSetup = false;
    std::vector<int32_t> audioChannelsArray;
    double supportedSampleRateMin = 0.0;
    double supportedSampleRateMax = 0.0;
    bool operator==(const QT32AudioCodecData&) const = default;
};

struct ExportMarkerData {
    int64_t mTime = 0;
    int64_t mDuration = 0;
    WString mNameStr;
    WString mCommentStr;
    WString mChapterStr;
    WString mHREFStr;
    WString mTargetStr;
    int32_t mMarkerType = 0;
    int32_t mDVDMarkerType = 0;
    bool operator==(const ExportMarkerData&) const = default;
};

struct StartExportData {
    WString mFilePath;
    bool mExportVideo = false;
    bool mExportAudio = false;
    int64_t mExportStartTime = 0;
    int64_t mExportEndTime = 0;
    int64_t mTicksPerSecond = 0;
    int32_t mVideoCodecFourCC = 0;
    uint32_t mVideoCodecQuality = 0;
    uint32_t mVideoBitDepth = 0;
    bool mUse8BitGrayscale = false;
    Kvx::BinaryData mVideoCodecPrefsData;
    bool mRenderAsDeepColor = false;
    bool mRenderAsPreview = false;
    bool m24pCompile = false;
    bool mDo24pSplitFrameEncode = false;
    uint32_t mFrameKitWidth = 0;
    uint32_t mFrameKitHeight = 0;
    uint64_t mFrameKitRate = 0;
    uint32_t mQTVideoTimescale = 0;
    uint32_t mQTVideoSampleSize = 0;
    uint32_t mQTPixelFormat = 0;
    uint32_t mPXPixelFormat = 0;
    bool mUsingYUVPixelFormat = false;
    bool mUsingCwlNativeFormat = false;
    bool mExpandStills = false;
    uint32_t mKeyframeEveryNFrames = 0;
    bool mDoKeyframes = false;
    double mMaxBitrate = 0.0;
    bool mDoBitrate = false;
    bool mReorderFrames = false;
    uint32_t mPixelAspectNum = 0;
    uint32_t mPixelAspectDen = 0;
    uint32_t mFieldType = 0;
    int64_t mVideoPosterFrameTickTime = 0;
    int32_t mAudioCodecFourCC = 0;
    int32_t mAudioFrameRate = 0;
    uint32_t mAudioNumChannels = 0;
    int32_t mAudioSampleType = 0;
    std::vector<ExportMarkerData> mExportMarkers;
    bool mLegacyQTCodecsAndGamma = false;
    bool mPremulAlpha = false;
    uint32_t mAlphaMatteColor = 0;
    bool mInvertAlpha = false;
    bool operator==(const StartExportData&) const = default;
};

struct TrimMovieParams {
    int32_t TrimIn = 0;
    int32_t Duration = 0;
    int32_t Scale = 0;
    int32_t SampleSize = 0;
    WString Source;
    WString Destination;
    bool operator==(const TrimMovieParams&) const = default;
};

struct QTImportableFileExtensionItem {
    WString extension;
    WString description;
    bool operator==(const QTImportableFileExtensionItem&) const = default;
};

struct MovieVideoProperties {
    int32_t Duration = 0;
    int32_t Scale = 0;
    int32_t SampleSize = 0;
    qelmediatypes::PixelAspectRatio PAR;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PixelDepth = 0;
    int32_t PosterFrame = 0;
    int32_t CodecFourCC = 0;
    std::vector<qelmediatypes::PixelFormat> SupportedPixelFormats;
    bool CanBeReadAsNativePixelFormat = false;
    bool HasPulldown = false;
    bool IsAdvancedPulldown = false;
    int32_t PulldownStartIndex = 0;
    int32_t CreationHours = 0;
    int32_t CreationMinutes = 0;
    int32_t CreationSeconds = 0;
    int32_t CreationDay = 0;
    int32_t CreationMonth = 0;
    int32_t CreationYear = 0;
    bool operator==(const MovieVideoProperties&) const = default;
};

struct MovieAudioProperties {
    int32_t TrackCount = 0;
    int32_t ChannelCount = 0;
    int64_t Duration = 0;
    double SampleRate = 0.0;
    int32_t SDKSampleType = 0;
    int32_t QTFormatID = 0;
    std::vector<int32_t> ChannelLayout;
    bool operator==(const MovieAudioProperties&) const = default;
};

struct MovieTimecodeProperties {
    bool HasTimecode = false;
    std::string OriginalTime;
    int32_t OriginalScale = 0;
    int32_t OriginalSampleSize = 0;
    std::string AlternateTime;
    int32_t AlternateScale = 0;
    int32_t AlternateSampleSize = 0;
    std::string OriginalReel;
    std::string AlternateReel;
    std::string LogComment;
    bool operator==(const MovieTimecodeProperties&) const = default;
};

struct MovieProperties {
    MovieVideoProperties Video;
    MovieAudioProperties Audio;
    MovieTimecodeProperties Timecode;
    bool operator==(const MovieProperties&) const = default;
};

struct OpenMovieFromFileResult {
    Guid MovieIdentifier;
    int32_t ImporterSDKErrorResult = 0;
    ::QT32Service::MovieProperties MovieProperties;
    bool operator==(const OpenMovieFromFileResult&) const = default;
};

struct QTCompDesc {
    uint32_t mQTComponentDesc_componentType = 0;
    uint32_t mQTComponentDesc_componentSubType = 0;
    uint32_t mQTComponentDesc_componentManufacturer = 0;
    uint32_t mQTComponentDesc_componentFlags = 0;
    uint32_t mQTComponentDesc_componentFlagsMask = 0;
    bool operator==(const QTCompDesc&) const = default;
};

struct QTVOutOperationResult {
    int32_t mOperationResult = 0;
    WString mApplicationUsingComponentName;
    int32_t mQTResultCode = 0;
    bool operator==(const QTVOutOperationResult&) const = default;
};

struct QTVOutDisplayModeInfo {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mResolution_XFixed = 0;
    float mResolution_XFloat = 0.0f;
    int32_t mResolution_YFixed = 0;
    float mResolution_YFloat = 0.0f;
    int32_t mRefresh_Fixed = 0;
    float mRefresh_Float = 0.0f;
    int32_t mQTPixelType = 0;
    int32_t mQTAtomIDForMode = 0;
    int32_t mDisplayModeID = 0;
    std::string mDisplayModeName;
    bool operator==(const QTVOutDisplayModeInfo&) const = default;
};

struct QTVOutComponent {
    std::string mVOutComponentName;
    QTCompDesc mQTComponentDescription;
    std::vector<QTVOutDisplayModeInfo> mDisplayModes;
    bool operator==(const QTVOutComponent&) const = default;
};

struct QTVOutUseComponentData {
    QTCompDesc mQTComponentDescription;
    int32_t mQTAtomIDForDisplayMode = 0;
    int32_t mDisplayModeID = 0;
    WString mApplicationName;
    QTVOutOperationResult mVOutOperationResult;
    bool operator==(const QTVOutUseComponentData&) const = default;
};

struct QTVGetActiveDisplayModeData {
    QTVOutDisplayModeInfo mDisplayModeInfo;
    QTVOutOperationResult mOperationResult;
    bool operator==(const QTVGetActiveDisplayModeData&) const = default;
};

} // namespace QT32Service
