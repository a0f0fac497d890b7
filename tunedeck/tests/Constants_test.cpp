/*
 * Pins down the constants that the QVT namespace offers. The first test compares strings, class
 * IDs and the empty crop proportions with literals, so a changed value fails here. The second
 * compares addresses between QVT and TranscodeCore, which catches a second definition even when
 * its text is equal.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tunedeck/TuneDeckConstants.h"

namespace {

// Every shared value against its text.
TEST(ConstantsTest, ValuesOfTheSharedHeader)
{
    struct Key {
        const char* value;
        const char* text;
    };
    // EXPECT_STREQ compares the characters; comparing the pointers would test addresses instead.
    for (Key k : {Key{QVT::kPrefGroupQVT, "QVT"}, Key{QVT::kPrefMaxRenderQuality, "MaxRenderQuality"},
                  Key{QVT::kPrefFrameBlending, "FrameBlending"}, Key{QVT::kPrefUsePreviewFile, "UsePreviewFile"},
                  Key{QVT::kPrefSelectedTabID, "sSelectedTabID"}})
        EXPECT_STREQ(k.value, k.text);
    // Keys are case-sensitive bytes.
    EXPECT_NE(std::strcmp(QVT::kPrefSelectedTabID, "SSelectedTabID"), 0);

    EXPECT_EQ(QVT::kEncoderFactoryClassID, *zereviz::utility::Guid::Parse("1EE2794E-C5C2-4947-8338-B5211C4E4649"));
    EXPECT_EQ(QVT::kQVTTuneDeckClassID, *zereviz::utility::Guid::Parse("5A876C53-0D9A-49d0-8D50-7CB5CEBD890C"));
    // Parsing accepts the lower-case "49d0" above, while the text form comes back in upper case as
    // "49D0".
    EXPECT_EQ(QVT::kQVTTuneDeckClassID.AsStdString(), "5A876C53-0D9A-49D0-8D50-7CB5CEBD890C");

    struct Text {
        const char16_t* value;
        const char16_t* text;
    };
    // Wrapped in std::u16string because comparing two char16_t pointers would compare addresses,
    // not text.
    for (Text t :
         {Text{QVT::kClientApplicationQVT, u"QVT"}, Text{QVT::kClientApplicationCutwellPro, u"CutwellPro"},
          Text{QVT::kClientApplicationStagehandFX, u"StagehandFX"}, Text{QVT::kInputFileTypeLinkedItem, u"HL Item"},
          Text{QVT::kAfterJobHostMultiGroup, u"AfterJobHostMultiGroup"}})
        EXPECT_EQ(std::u16string(t.value), std::u16string(t.text));
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(QVT::kNoCropProportions, (QVTUI::CropProportions{-1000, -1000}));
}

// The values the engine's header holds are its objects, not copies.
TEST(ConstantsTest, SharedConstantsHaveOneDefinition)
{
    EXPECT_EQ(&QVT::kPrefGroupQVT, &TranscodeCore::kPrefGroupQVT);
    EXPECT_EQ(&QVT::kPrefSelectedTabID, &TranscodeCore::kPrefSelectedTabID);
    EXPECT_EQ(&QVT::kPrefMaxRenderQuality, &TranscodeCore::kPrefMaxRenderQuality);
    EXPECT_EQ(&QVT::kEncoderFactoryClassID, &TranscodeCore::kEncoderFactoryClassID);
    EXPECT_EQ(&QVT::kClientApplicationQVT, &TranscodeCore::kClientApplicationQVT);
    EXPECT_EQ(&QVT::kInputFileTypeLinkedItem, &TranscodeCore::kInputFileTypeLinkedItem);
    EXPECT_EQ(&QVT::kAfterJobHostMultiGroup, &TranscodeCore::kAfterJobHostMultiGroup);
}

} // namespace
