// Server records in their keyed form: the keys each writer adds, what each
// reader gives for absent members, and the edge cases of the converters.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace {

using namespace QT32Link;
using qelmarshal::AddToObject;
using qelmarshal::GetVariantInObject;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;

// The value is stored under exactly the type T, and boost::any_cast matches types exactly. That is
// why the callers write int64_t(5) or uint64_t(8000) and not a plain literal, which would be
// stored as int.
template <class T>
Variant V(T v)
{
    return Variant(new boost::any(std::move(v)));
}

// The keys go into a set, so the order in which a writer adds them does not matter.
std::set<std::string> Keys(const Variant& v)
{
    std::set<std::string> out;
    for (const auto& [k, e] : AsObject(v))
        out.insert(zereviz::utility::UTF16to8(k));
    return out;
}

// The prefix is given with its dot: "inConvertSettings." and "mInCodecFourCC" give
// "inConvertSettings.mInCodecFourCC".
std::set<std::string> Prefixed(const std::string& prefix, std::initializer_list<const char*> names)
{
    std::set<std::string> out;
    for (const char* n : names)
        out.insert(prefix + n);
    return out;
}

// Every writer adds exactly the keys of its record, whatever the values.
TEST(Records, WritersAddTheirKeys)
{
    struct Case {
        const char* record;
        Variant written;
        std::set<std::string> keys;
    };
    // The records are written with their initial values, so empty strings and lists must have
    // their keys too. Comparing whole sets catches a missing key as well as an extra one. The
    // members of TrimMovieParams are the ones here that carry no prefix.
    const Case cases[] = {
        {"QT32VideoCodecDialogData", MakeRecordVariant(QT32VideoCodecDialogData()),
         Prefixed("inVideoCodecDialogData.", {"mVideoCodecFourCC", "mWasCancelled", "mVideoCodecPrivateData"})},
        {"QT32ConvertCodecSettingsData", MakeRecordVariant(QT32ConvertCodecSettingsData()),
         Prefixed("inConvertSettings.", {"mInIsVideoCodec", "mInCodecFourCC", "mInQTAtomContainer", "mOutCodecSettings",
                                         "mOutConvertSettingsResultCode"})},
        {"ExportMarkerData", MakeRecordVariant(ExportMarkerData()),
         Prefixed("ExportMarkerData.", {"mTime", "mDuration", "mNameStr", "mCommentStr", "mChapterStr", "mHREFStr",
                                        "mTargetStr", "mMarkerType", "mDVDMarkerType"})},
        {"TrimMovieParams",
         MakeRecordVariant(TrimMovieParams()),
         {"TrimIn", "Duration", "Scale", "SampleSize", "Source", "Destination"}},
        {"QTCompDesc", MakeRecordVariant(QTCompDesc()),
         Prefixed("inQTCompDesc.", {"mQTComponentDesc_componentType", "mQTComponentDesc_componentSubType",
                                    "mQTComponentDesc_componentManufacturer", "mQTComponentDesc_componentFlags",
                                    "mQTComponentDesc_componentFlagsMask"})},
        {"QTVOutOperationResult", MakeRecordVariant(QTVOutOperationResult()),
         Prefixed("inOperationResult.", {"mOperationResult", "mApplicationUsingComponentName", "mQTResultCode"})},
        {"QTVOutUseComponentData", MakeRecordVariant(QTVOutUseComponentData()),
         Prefixed("inUseComponentData.", {"mQTComponentDescription", "mQTAtomIDForDisplayMode", "mDisplayModeID",
                                          "mApplicationName", "mVOutOperationResult"})},
        {"StartExportData", MakeRecordVariant(StartExportData()),
         Prefixed("inStartExportData.", {"mFilePath",
                                         "mExportVideo",
                                         "mExportAudio",
                                         "mExportStartTime",
                                         "mExportEndTime",
                                         "mTicksPerSecond",
                                         "mVideoCodecFourCC",
                                         "mVideoCodecQuality",
                                         "mVideoBitDepth",
                                         "mUse8BitGrayscale",
                                         "mVideoCodecPrefsData",
                                         "mRenderAsDeepColor",
                                         "mRenderAsPreview",
                                         "m24pCompile",
                                         "mDo24pSplitFrameEncode",
                                         "mFrameKitWidth",
                                         "mFrameKitHeight",
                                         "mFrameKitRate",
                                         "mQTVideoTimescale",
                                         "mQTVideoSampleSize",
                                         "mQTPixelFormat",
                                         "mPXPixelFormat",
                                         "mUsingYUVPixelFormat",
                                         "mUsingCwlNativeFormat",
                                         "mExpandStills",
                                         "mKeyframeEveryNFrames",
                                         "mDoKeyframes",
                                         "mMaxBitrate",
                                         "mDoBitrate",
                                         "mReorderFrames",
                                         "mPixelAspectNum",
                                         "mPixelAspectDen",
                                         "mFieldType",
                                         "mVideoPosterFrameTickTime",
                                         "mAudioCodecFourCC",
                                         "mAudioFrameRate",
                                         "mAudioNumChannels",
                                         "mAudioSampleType",
                                         "mExportMarkers",
                                         "mLegacyQTCodecsAndGamma",
                                         "mPremulAlpha",
                                         "mAlphaMatteColor",
                                         "mInvertAlpha"})},
    };
    // The record's name is added to the message, as the key sets alone may not show which case
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(Keys(c.written), c.keys) << c.record;
}

// The export settings: 43 members, the markers as an array in list order,
// empty when there are none; the signedness of each width kept.
TEST(Records, StartExportDataMembersAndMarkers)
{
    StartExportData data;
    const Variant none = MakeRecordVariant(data);
    EXPECT_EQ(AsObject(none).size(), 43u);
    // With no markers the key is still there and holds an empty array, so a reader need not tell a
    // missing list from an empty one.
    EXPECT_TRUE(AsArray(GetVariantInObject(AsObject(none), "inStartExportData.mExportMarkers")).empty());
    for (const char* name : {"A", "B", "C"}) {
        ExportMarkerData m;
        m.mNameStr = zereviz::utility::AsciiToUTF16(name);
        data.mExportMarkers.push_back(m);
    }
    // The largest 64-bit value: kept as a signed number it would turn into -1, so it shows that
    // the field is written as unsigned.
    data.mFrameKitRate = 0xFFFFFFFFFFFFFFFFull;
    // A negative value for the signed counterpart, checked below to be stored as int64_t.
    data.mAudioSampleType = -2;
    // A whole number held in a double must stay a double and not be written as an integer.
    data.mMaxBitrate = 2.0;
    const Variant three = MakeRecordVariant(data);
    const Array& markers = AsArray(GetVariantInObject(AsObject(three), "inStartExportData.mExportMarkers"));
    ASSERT_EQ(markers.size(), 3u);
    const char16_t* names[] = {u"A", u"B", u"C"};
    // Each element is an object with its own prefixed keys, and the names must come back in the
    // order they were added: A, B, C.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetWStringFromObject(AsObject(markers[i]), "ExportMarkerData.mNameStr"), names[i]);
    const Object& m = AsObject(three);
    // The check is on the stored type and not on the value, because a reader that casts to another
    // type would throw.
    EXPECT_EQ(GetVariantInObject(m, "inStartExportData.mFrameKitRate")->type(), typeid(uint64_t));
    EXPECT_EQ(GetVariantInObject(m, "inStartExportData.mAudioSampleType")->type(), typeid(int64_t));
    EXPECT_EQ(GetVariantInObject(m, "inStartExportData.mMaxBitrate")->type(), typeid(double));
    EXPECT_EQ(GetVariantInObject(m, "inStartExportData.mVideoCodecQuality")->type(), typeid(uint64_t));
}

// A record read from an object without its members: each field its type's
// absent value, only-when-present fields and nested records their initial values.
TEST(Records, AbsentMembersReadAsTheirAbsentValues)
{
    // One object without members serves the reads below. In each block the expected record starts
    // from its initial values, and just the fields whose absent value differs are changed.
    const Variant empty = MakeObject();
    {
        // The flag starts as true, but a missing boolean reads as false. A caller that gets an
        // empty record therefore does not see a cancelled dialog.
        QT32VideoCodecDialogData expected;
        expected.mWasCancelled = false;
        EXPECT_EQ(VariantToRecord<QT32VideoCodecDialogData>(empty), expected);
    }
    {
        ExportFrameReceivedData expected;
        expected.mExporterResultCode = 0;
        EXPECT_EQ(VariantToRecord<ExportFrameReceivedData>(empty), expected);
    }
    {
        ExportAudioDataReceived expected;
        expected.mExporterResultCode = 0;
        EXPECT_EQ(VariantToRecord<ExportAudioDataReceived>(empty), expected);
    }
    {
        // The result code starts as -1, and a missing number reads as 0. ConverterEdgeCases shows
        // both values, depending on whether the reply has a "value" at all.
        ExportCompletedData expected;
        expected.mServerResultCode = 0;
        EXPECT_EQ(VariantToRecord<ExportCompletedData>(empty), expected);
    }
    {
        // Two fields differ here: the flag reads as false and the result code as 0.
        QT32ConvertCodecSettingsData expected;
        expected.mInIsVideoCodec = false;
        expected.mOutConvertSettingsResultCode = 0;
        EXPECT_EQ(VariantToRecord<QT32ConvertCodecSettingsData>(empty), expected);
    }
    {
        // The three arrays of this record are required, so they are supplied empty; without them
        // the read would throw, as checked at the end of this test.
        Variant o = MakeObject();
        for (const char* k : {"inCodecData.videoDepthsArray", "inCodecData.fixedFrameRates", "inCodecData.fixedPARs"})
            AddToObject(o, k, MakeArray());
        QT32VideoCodecData expected;
        expected.fixedFieldType = 0; // not its initial 4
        EXPECT_EQ(VariantToRecord<QT32VideoCodecData>(o), expected);
    }
    // For the records from here on, the absent values and the initial values are the same, so a
    // newly made record is what the read must give.
    EXPECT_EQ(VariantToRecord<QT32AudioCodecData>(empty), QT32AudioCodecData());
    EXPECT_EQ(VariantToRecord<QTImportableFileExtensionItem>(empty), QTImportableFileExtensionItem());
    EXPECT_EQ(VariantToRecord<OpenMovieFromFileResult>(empty), OpenMovieFromFileResult());
    EXPECT_EQ(VariantToRecord<MovieProperties>(empty), MovieProperties());
    EXPECT_EQ(VariantToRecord<MovieTimecodeProperties>(empty), MovieTimecodeProperties());
    EXPECT_EQ(VariantToRecord<QTCompDesc>(empty), QTCompDesc());
    EXPECT_EQ(VariantToRecord<QTVOutOperationResult>(empty), QTVOutOperationResult());
    EXPECT_EQ(VariantToRecord<QTVOutDisplayModeInfo>(empty), QTVOutDisplayModeInfo());
    EXPECT_EQ(VariantToRecord<QTVOutComponent>(empty), QTVOutComponent());
    EXPECT_EQ(VariantToRecord<QTVOutUseComponentData>(empty), QTVOutUseComponentData());
    EXPECT_EQ(VariantToRecord<QTVGetActiveDisplayModeData>(empty), QTVGetActiveDisplayModeData());
    {
        // The list of pixel formats is required and is given empty, while the other members are
        // left out. The pixel aspect ratio must then keep the value a new one has, which is also
        // checked on its own.
        Variant o = MakeObject();
        AddToObject(o, "SupportedPixelFormats", MakeArray());
        const MovieVideoProperties read = VariantToRecord<MovieVideoProperties>(o);
        EXPECT_EQ(read, MovieVideoProperties());
        EXPECT_EQ(read.PAR.GetNumerator(), qelmediatypes::PixelAspectRatio().GetNumerator());
    }
    {
        // The channel layout is the one member this record cannot do without.
        Variant o = MakeObject();
        AddToObject(o, "ChannelLayout", MakeArray());
        EXPECT_EQ(VariantToRecord<MovieAudioProperties>(o), MovieAudioProperties());
    }
    // Required arrays must be there.
    EXPECT_THROW(VariantToRecord<QT32VideoCodecData>(empty), boost::bad_any_cast);
    // These reads fail on the same empty object that the records above accept, because here a
    // required array is missing.
    EXPECT_THROW(VariantToRecord<MovieVideoProperties>(empty), boost::bad_any_cast);
    EXPECT_THROW(VariantToRecord<MovieAudioProperties>(empty), boost::bad_any_cast);
    // The input has the wrong shape and not just missing members: first a number where an object
    // is needed, then an object where a list is needed.
    EXPECT_THROW(VariantToRecord<QTCompDesc>(V(int64_t(1))), boost::bad_any_cast);
    EXPECT_THROW(VariantToRecordList<QTCompDesc>(empty), boost::bad_any_cast);
}

// Replies and members as the converters meet them at the edges.
TEST(Records, ConverterEdgeCases)
{
    // The member name alone, without its prefix, supplies nothing.
    Variant bare = MakeObject();
    // The key lacks "inVideoCodecDialogData.", so the 5 is not found and the field reads as 0, the
    // same as if nothing had been given.
    AddToObject(bare, "mVideoCodecFourCC", V(int64_t(5)));
    EXPECT_EQ(VariantToRecord<QT32VideoCodecDialogData>(bare).mVideoCodecFourCC, 0);

    // A reply without "value" leaves the initial values; with an empty "value", absent values.
    Variant noValue = MakeObject();
    // Without "value" no record is read at all, so the initial -1 stays. The empty "value" below
    // is read as a record with its members missing, which gives 0. A caller can tell the two
    // replies apart by this.
    EXPECT_EQ(GetRecordFromValue<ExportCompletedData>(noValue, "value").mServerResultCode, -1);
    // The flag keeps its initial true for the same reason: a reply without a record counts as
    // cancelled.
    EXPECT_TRUE(GetRecordFromValue<QT32VideoCodecDialogData>(noValue, "value").mWasCancelled);
    Variant emptyValue = MakeObject();
    AddToObject(emptyValue, "value", MakeObject());
    EXPECT_EQ(GetRecordFromValue<ExportCompletedData>(emptyValue, "value").mServerResultCode, 0);

    // Optional lists.
    EXPECT_TRUE(VariantToRecord<QTVOutComponent>(MakeObject()).mDisplayModes.empty());
    Variant audio = MakeObject();
    AddToObject(audio, "inAudioCodecData.codecID", V(int64_t(0x6C70636D)));
    AddToObject(audio, "inAudioCodecData.codecName", V(UTF16String(u"PCM")));
    AddToObject(audio, "inAudioCodecData.hasSetup", V(true));
    // The lower rate is stored as an unsigned integer and the upper one as a double. Both fields
    // are doubles, so the reader has to accept either kind of number: 8000 becomes 8000.0 and
    // 192000.5 keeps its fraction.
    AddToObject(audio, "inAudioCodecData.supportedSampleRateMin", V(uint64_t(8000)));
    AddToObject(audio, "inAudioCodecData.supportedSampleRateMax", V(192000.5));
    const QT32AudioCodecData a = VariantToRecord<QT32AudioCodecData>(audio);
    EXPECT_EQ(a.codecID, 0x6C70636D);
    EXPECT_EQ(a.codecName, u"PCM");
    EXPECT_TRUE(a.hasSetup);
    // No channel list was added to the object, and unlike the required arrays above its absence
    // gives an empty list and no exception.
    EXPECT_TRUE(a.audioChannelsArray.empty());
    EXPECT_EQ(a.supportedSampleRateMin, 8000.0);
    EXPECT_EQ(a.supportedSampleRateMax, 192000.5);

    // "HasTimecode" false hides the rest.
    Variant tc = MakeObject();
    // The time is present in the object from the start, so the empty string read below comes from
    // the flag alone.
    AddToObject(tc, "HasTimecode", V(false));
    AddToObject(tc, "OriginalTime", V(UTF16String(u"01:00:00:00")));
    EXPECT_EQ(VariantToRecord<MovieTimecodeProperties>(tc).OriginalTime, "");
    // Adding a key that is already there replaces its value. The object is otherwise unchanged,
    // and now the time is read.
    AddToObject(tc, "HasTimecode", V(true));
    EXPECT_EQ(VariantToRecord<MovieTimecodeProperties>(tc).OriginalTime, "01:00:00:00");

    // The video-out list, absent at either level.
    EXPECT_TRUE(GetVOutComponentsFromReply(MakeObject()).empty());
    // The first check had no "value"; this reply has one, but without the component list inside
    // it. Both give an empty list and no exception.
    Variant reply = MakeObject();
    AddToObject(reply, "value", MakeObject());
    EXPECT_TRUE(GetVOutComponentsFromReply(reply).empty());
    // The reply is built from the inside out: the component goes into the list, the list into the
    // value, and the value into the reply, in place of the empty one added before.
    Variant list = MakeArray();
    Variant comp = MakeObject();
    AddToObject(comp, "inQTVOutComponent.mVOutComponentName", V(UTF16String(u"Out")));
    qelmarshal::AppendToArray(list, comp);
    Variant value = MakeObject();
    AddToObject(value, "QTVOutComponents", list);
    AddToObject(reply, "value", value);
    ASSERT_EQ(GetVOutComponentsFromReply(reply).size(), 1u);
    // The name goes in as UTF-16 and comes back as a narrow string. It is the one member the
    // component was given; the rest may be missing.
    EXPECT_EQ(GetVOutComponentsFromReply(reply)[0].mVOutComponentName, "Out");

    // A movie result without its optional members keeps them.
    Variant movie = MakeObject();
    // An empty properties object is supplied, while the identifier and the error code are left
    // out. Those two keep their initial values, a null identifier and 0.
    AddToObject(movie, "MovieProperties", MakeObject());
    const OpenMovieFromFileResult opened = VariantToRecord<OpenMovieFromFileResult>(movie);
    EXPECT_TRUE(opened.MovieIdentifier.IsNull());
    EXPECT_EQ(opened.ImporterSDKErrorResult, 0);

    // A real read into a float field is the nearest float.
    Variant mode = MakeObject();
    // 59.94 has no exact form in binary, and its double and float values differ. The comparison
    // with 59.94f holds when the double is rounded once to the nearest float.
    AddToObject(mode, "inQTVOutDisplayModeInfo.mRefresh_Float", V(59.94));
    EXPECT_EQ(VariantToRecord<QTVOutDisplayModeInfo>(mode).mRefresh_Float, 59.94f);

    // Top bits: an unsigned component word and a signed FourCC come back as the same 32 bits.
    QTCompDesc desc;
    // With the top bit set, the word would be negative as a signed 32-bit number. It must be
    // widened as unsigned, to 2147483649, so that the upper half of the stored 64 bits stays zero.
    desc.mQTComponentDesc_componentType = 0x80000001u;
    const Variant d = MakeRecordVariant(desc);
    const Variant type = GetVariantInObject(AsObject(d), "inQTCompDesc.mQTComponentDesc_componentType");
    EXPECT_EQ(boost::any_cast<uint64_t>(*type), 0x80000001ull);
    EXPECT_EQ(VariantToRecord<QTCompDesc>(d), desc);
    QT32VideoCodecDialogData dialog;
    // The same top bit in a signed field makes the value negative, -2141101469. It is widened with
    // its sign, and narrowing it again gives back the same 32 bits.
    dialog.mVideoCodecFourCC = int32_t(0x80616263u);
    const Variant dv = MakeRecordVariant(dialog);
    EXPECT_EQ(boost::any_cast<int64_t>(*GetVariantInObject(AsObject(dv), "inVideoCodecDialogData.mVideoCodecFourCC")),
              int64_t(int32_t(0x80616263u)));
    // The whole record is compared after the round trip, so the other members must survive it too.
    EXPECT_EQ(VariantToRecord<QT32VideoCodecDialogData>(dv), dialog);
}

// A read that fails hands back nothing: the caller's record stays whole.
TEST(Records, FailedReadLeavesTheCallersRecord)
{
    // The list starts with two records, one of them named, so that both a change in length and a
    // change in content would show afterwards.
    std::vector<QT32VideoCodecData> list(2);
    list[0].name = u"kept";
    Variant reply = MakeObject();
    Variant arr = MakeArray();
    Variant good = MakeObject();
    for (const char* k : {"inCodecData.videoDepthsArray", "inCodecData.fixedFrameRates", "inCodecData.fixedPARs"})
        AddToObject(good, k, MakeArray());
    // The complete element comes first, so the failure happens after one record has already been
    // read and not at the very start.
    qelmarshal::AppendToArray(arr, good);
    qelmarshal::AppendToArray(arr, MakeObject()); // lacks its required arrays
    AddToObject(reply, "value", arr);
    // The function builds its own list and returns it, so the assignment does not take place when
    // it throws. A reader that filled the caller's list directly would leave it half replaced
    // here.
    EXPECT_THROW(list = GetRecordListFromValue<QT32VideoCodecData>(reply, "value"), boost::bad_any_cast);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, u"kept");
    // A reply with no "value" is not a failure: it reads as an empty list, while an element
    // without its required arrays throws.
    EXPECT_TRUE(GetRecordListFromValue<QT32VideoCodecData>(MakeObject(), "value").empty());
}

} // namespace
