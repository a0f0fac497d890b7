// The twenty video kinds by picture-coding label.
#include <gtest/gtest.h>

#include "P2In/VideoKinds.h"

TEST(P2VideoKinds, TableByLabel)
{
    // Both prefixes end with a dot, so each row adds only the tail that tells its kind apart.
    const std::string dv = "06.0e.2b.34.04.01.01.01.04.01.02.02.02.";
    const std::string avc = "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.";
    // Twenty-two rows cover twenty kinds, because kinds 1 and 2 are each reached by two labels.
    // Height alone does not settle the field value: it is 2 for 480 and 576 lines and 0 for 720,
    // but 0 or 1 for 1080. Frame size does not settle the kind either, as kinds 3 and 5 both have
    // 240000 bytes.
    struct Case {
        std::string label;
        int kind;
        uint32_t subtype;
        int w, h;
        int field;
        uint32_t bytes;
        const char* format;
        int cls;
    } cases[] = {
        {dv + "01.01.00", 1, 0x64737664, 720, 480, 2, 120000, "dvn2", 0},
        {dv + "02.01.00", 1, 0x64737664, 720, 480, 2, 120000, "dvn2", 0},
        {dv + "01.02.00", 2, 0x64737664, 720, 576, 2, 144000, "dvp2", 0},
        {dv + "02.02.00", 2, 0x64737664, 720, 576, 2, 144000, "dvp2", 0},
        {dv + "02.03.00", 3, 0x64766E35, 720, 480, 2, 240000, "dvn5", 0},
        {dv + "02.04.00", 4, 0x64767035, 720, 576, 2, 288000, "dvp5", 0},
        {dv + "02.07.00", 5, 0x64766E37, 960, 720, 0, 240000, "dvn7", 0},
        {dv + "02.08.00", 6, 0x64767037, 960, 720, 0, 288000, "dvp7", 0},
        {dv + "02.05.00", 7, 0x64766E31, 1280, 1080, 1, 480000, "dvn1", 0},
        {dv + "02.06.00", 8, 0x64767031, 1440, 1080, 1, 576000, "dvp1", 0},
        {avc + "31.03", 9, 0x41564369, 1920, 1080, 0, 472064, "uyv7", 2},
        {avc + "21.03", 10, 0x41564369, 1440, 1080, 0, 232448, "yv17", 1},
        {avc + "31.02", 11, 0x41564369, 1920, 1080, 1, 568320, "uyv7", 2},
        {avc + "21.02", 12, 0x41564369, 1440, 1080, 1, 280576, "yvi7", 1},
        {avc + "31.04", 13, 0x41564369, 1920, 1080, 0, 568320, "uyv7", 2},
        {avc + "21.04", 14, 0x41564369, 1440, 1080, 0, 280576, "yv17", 1},
        {avc + "31.08", 15, 0x41564369, 1280, 720, 0, 236032, "uyv7", 2},
        {avc + "21.08", 16, 0x41564369, 960, 720, 0, 116224, "yv17", 1},
        {avc + "31.09", 17, 0x41564369, 1280, 720, 0, 284160, "uyv7", 2},
        {avc + "21.09", 18, 0x41564369, 960, 720, 0, 140288, "yv17", 1},
        {avc + "31.01", 19, 0x41564369, 1920, 1080, 1, 472064, "uyv7", 2},
        {avc + "21.01", 20, 0x41564369, 1440, 1080, 1, 232448, "yvi7", 1},
    };
    for (const auto& c : cases) {
        P2In::VideoKind k = P2In::VideoKindOfLabel(c.label);
        EXPECT_EQ(k.kind, c.kind) << c.label;
        EXPECT_EQ(k.subtype, c.subtype) << c.label;
        EXPECT_EQ(k.width, c.w) << c.label;
        EXPECT_EQ(k.height, c.h) << c.label;
        EXPECT_EQ(k.fieldOrder, c.field) << c.label;
        EXPECT_EQ(k.frameBytes, c.bytes) << c.label;
        // Pixel formats are named by their bytes in memory.
        char name[5] = {char(k.nativePixelFormat), char(k.nativePixelFormat >> 8), char(k.nativePixelFormat >> 16),
                        char(k.nativePixelFormat >> 24), 0};
        // The lowest byte of the code is the first character, so "dvn2" has its 'd' in bits 0 to
        // 7. The closing 0 makes the array a C string for this comparison.
        EXPECT_STREQ(name, c.format) << c.label;
        EXPECT_EQ(k.avcIntraClass, c.cls) << c.label;
        // The lookup by number has to agree with the lookup by label.
        EXPECT_EQ(P2In::FrameBytesOfKind(c.kind), c.bytes);
    }
    // Two labels have a known prefix with an unlisted tail. The third differs from a label of kind
    // 2 only in its eighth byte, 02 for 01, so it shows that this byte counts. The last is empty.
    for (const std::string& unknown : {dv + "02.09.00", avc + "31.05",
                                       std::string("06.0e.2b.34.04.01.01.02.04.01.02.02.02.01.02.00"), std::string()}) {
        // An unknown label still gets the subtype of kinds 1 and 2, so a caller has to test for
        // kind 0 to notice it.
        P2In::VideoKind k = P2In::VideoKindOfLabel(unknown);
        EXPECT_EQ(k.kind, 0) << unknown;
        EXPECT_EQ(k.subtype, 0x64737664u);
    }
    // Kind 0 answers the size of kind 1, so a nonzero size does not prove that the kind is known.
    EXPECT_EQ(P2In::FrameBytesOfKind(0), 120000u);
    EXPECT_EQ(P2In::kSubtypes[3].code, 0x64766E37u);
    EXPECT_EQ(P2In::kSubtypes[4].code, 0x64767037u); // 'dvn7' and 'dvp7' listed apart
}
