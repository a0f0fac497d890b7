// The batch library's IDs as written, its preference defaults, and the
// item info record.
#include "BatchTestSupport.h"

#include <filesystem>
#include <thread>
#include <typeinfo>

#include "appground/Foundation.h"
#include "appground/Preferences.h"
#include "batch/BatchItemInfo.h"
#include "batch/MediaCreator.h"
#include "qelcore/FileSupport.h"

namespace batchtest {
namespace {

using namespace QVTBatch;

// The class ID texts are parsed as written, lower-case digits included.
TEST(BatchConstantsTest, IDsAsWritten)
{
    // One library constant beside the value it must equal, written out here in numeric fields so
    // that the check does not depend on the text parser under test.
    struct Case {
        QDR::GUID id;
        QDR::GUID expected;
    };
    const Case cases[] = {
        {kBatchFactoryClassID, {0x3BAAD9DD, 0x95F9, 0x4adc, {0xBE, 0x03, 0x1A, 0xE3, 0xCF, 0x01, 0x33, 0x46}}},
        {kBatchClassID, {0x104DD7E4, 0xFF83, 0x4ff6, {0xB3, 0x63, 0x2A, 0x99, 0x67, 0x1A, 0xE1, 0xA1}}},
        {kBatchItemGrClassID, {0x8435BC4A, 0xC307, 0x4991, {0x89, 0x0B, 0x2E, 0xD0, 0x2F, 0x29, 0x24, 0x2F}}},
        {kBatchItemClassID, {0x61FE919A, 0xE665, 0x455e, {0x87, 0xE7, 0x50, 0x4B, 0x9B, 0xEA, 0xCB, 0xA7}}},
        {kFileMediaCreatorClassID, {0x0D6A1C86, 0xE933, 0x4c35, {0x82, 0x95, 0x5E, 0xA4, 0xE0, 0xA9, 0xD8, 0xD1}}},
        {kIID_IMediaCreator, {0x5FA809D7, 0xA106, 0x46A1, {0xB5, 0x3F, 0xEE, 0x10, 0x6C, 0x66, 0xE8, 0xF3}}},
        {kIID_FileMediaCreatorImpl, {0xDB930445, 0xFE28, 0x4C0A, {0x91, 0x65, 0x3B, 0x30, 0x7F, 0x27, 0x12, 0x0C}}},
        {kIID_BatchItemGroupImpl, {0xB20B3E41, 0xA088, 0x4AA9, {0x83, 0x40, 0x79, 0x98, 0xFC, 0x6D, 0x5C, 0xCF}}},
    };
    // EXPECT rather than ASSERT lets the remaining rows be checked after a mismatch.
    for (const Case& c : cases)
        EXPECT_TRUE(c.id == c.expected);
    // These look rows up by index, so they also pin the order of the class table: a row inserted
    // at the front would move all three and fail here.
    EXPECT_STREQ(kBatchClasses[0].constantName, "kBatchFactoryClassID");
    EXPECT_STREQ(kBatchClasses[2].className, "BatchItemGroup");
    EXPECT_STREQ(kBatchClasses[4].className, "FileMediaCreator");
}

// A message class's ID is the hash of its type name, the same when two
// threads ask for it first at once.
TEST(BatchConstantsTest, MessageIDFromTheTypeName)
{
    // Each thread writes its own variable, and the joins below order both writes before the reads,
    // so the test adds no data race of its own.
    uint32_t first = 0, second = 0;
    std::thread a([&] { first = MediaInfoPendingStatusChangedMessage::MessageID(); });
    std::thread b([&] { second = MediaInfoPendingStatusChangedMessage::MessageID(); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    // The equality above would also hold if both values had stayed 0; comparing with the hash
    // computed here pins the actual value.
    EXPECT_EQ(first, QDR::HashMessageTypeNameToMessageID(typeid(MediaInfoPendingStatusChangedMessage).name()));
    EXPECT_TRUE(MediaInfoPendingStatusChangedMessage::Matches(MediaInfoPendingStatusChangedMessage()));
}

// The preferences are one instance shared by the whole process and backed by a file, so each test
// has to begin without what an earlier one left in either place.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::remove(PrefsFile());
        // Removing the file is not enough: an instance that is still alive would keep the earlier
        // test's values in memory.
        QVT::foundation::CPreferences::DestroyInstance();
    }
    // Drops values set during the test, such as the cue point switch, before another test can read
    // them.
    void TearDown() override { QVT::foundation::CPreferences::DestroyInstance(); }
    static std::string PrefsFile()
    {
        // The file name is appended without a separator, so this relies on FullPath() ending in
        // one.
        return zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()) + "QVTPrefs.xml";
    }
};

// With no stored keys every reader gets the default of the table.
// (AppGround fills some keys on its first run; an emptied list has none.)
TEST_F(PreferencesTest, DefaultsWithAnEmptyFile)
{
    QVT::foundation::CPreferences::GetInstance().ClearPreferences();
    // Each reader is given the library's default constant while the expected value is a literal. A
    // changed constant therefore fails here, as does a stored value that differs from the default.
    EXPECT_EQ(ReadBoolPreference(kPrefRemoveOnExit, kDefaultRemoveOnExit), false);
    EXPECT_EQ(ReadBoolPreference(kPrefIncrementOutputFilePath, kDefaultIncrementOutputFilePath), false);
    EXPECT_EQ(ReadBoolPreference(kPrefIncludeSourceCuePoints, kDefaultIncludeSourceCuePoints), false);
    EXPECT_EQ(ReadBoolPreference(kPrefIncludeSourceXMP, kDefaultIncludeSourceXMP), true);
    EXPECT_EQ(ReadIntPreference(kPrefXMPExportOptions, kDefaultXMPExportOptions), 10);
    // The string readers are given an empty default directly, so these two lines show only that
    // nothing is stored under their keys.
    EXPECT_EQ(ReadStringPreference(kPrefTopLevelThinningTemplateFilePath, u""), u"");
    EXPECT_EQ(ReadStringPreference(kPrefPantryThinningTemplateFilePath, u""), u"");
    EXPECT_EQ(ReadBoolPreference(kPrefUsePreviewFile, kDefaultUsePreviewFile), true);
    EXPECT_EQ(ReadBoolPreference(kPrefMaxRenderQuality, kDefaultMaxRenderQuality), false);
    EXPECT_EQ(ReadBoolPreference(kPrefFrameBlending, kDefaultFrameBlending), false);
    EXPECT_EQ(ReadIntPreference(kPrefTimeBaseKey, kDefaultTimeBaseKey), 102);
}

// A new record: type 0, default times, and the switches true, false,
// false, true, false; a stored "IncludeSourceCuePoints" changes only its
// flag.
TEST_F(PreferencesTest, ItemInfoDefaultsAndTheCuePointPreference)
{
    // Made before the list is emptied, so this record sees whatever keys the first run filled in,
    // while the one named cleared sees none. The cue point flag must be false in both.
    const BatchItemInfo fresh;
    EXPECT_EQ(fresh.mWorkAreaType, 0);
    // Ticks are compared with those of a default-made TickTime, so the test does not fix what
    // number that default holds.
    for (const auto* t : {&fresh.mWorkAreaStart, &fresh.mWorkAreaEnd, &fresh.mCustomStart, &fresh.mCustomEnd,
                          &fresh.mInPoint, &fresh.mOutPoint, &fresh.mCurrentTimePosition, &fresh.mStartTimeCode})
        EXPECT_EQ(t->GetTicks(), qelmediatypes::TickTime().GetTicks());
    // Comparing arrays checks five switches in one assertion; the third place is the cue point
    // flag, the only one of them the preference may change.
    EXPECT_EQ((std::array<bool, 5>{fresh.mUsePreviewFiles, fresh.mUseMaximumRenderQuality,
                                   fresh.mIncludeSourceCuePoints, fresh.mAllowCuePointsTransfer, fresh.mFrameBlending}),
              (std::array<bool, 5>{true, false, false, true, false}));

    QVT::foundation::CPreferences::GetInstance().ClearPreferences();
    const BatchItemInfo cleared;
    EXPECT_FALSE(cleared.mIncludeSourceCuePoints);
    QVT::foundation::CPreferences::GetInstance().SetValue(kPrefIncludeSourceCuePoints, true);
    // The flag is a plain member of a const record, so the preference is taken up while the record
    // is made. The key must therefore be set before this line.
    const BatchItemInfo withCuePoints;
    EXPECT_TRUE(withCuePoints.mIncludeSourceCuePoints);
    // The four other switches, in the order used above without the cue point flag, must equal
    // those of the fresh record.
    EXPECT_EQ((std::array<bool, 4>{withCuePoints.mUsePreviewFiles, withCuePoints.mUseMaximumRenderQuality,
                                   withCuePoints.mAllowCuePointsTransfer, withCuePoints.mFrameBlending}),
              (std::array<bool, 4>{true, false, true, false}));
    BatchItemInfo copy = withCuePoints;
    // Changing another field of the copy first shows that the copied flag does not depend on the
    // work area type.
    copy.mWorkAreaType = kWorkAreaCustom;
    EXPECT_TRUE(copy.mIncludeSourceCuePoints);
}

} // namespace
} // namespace batchtest
