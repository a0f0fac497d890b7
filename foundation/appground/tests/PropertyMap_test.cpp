/*
 * Checks that property map values survive a write and a read, and that the Backend's preferences
 * can be reached only while the Backend runs. The fixture makes the temporary home first and then
 * starts the Backend; teardown goes the other way, so the home still exists during shutdown.
 */
#include "BE/Backend.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "TestHome.h"
#include "appground/PropertyMap.h"

namespace agtest {
namespace {

namespace PM = QVT::foundation::PropertyMap;

class PropertyMapTest : public HomeTest {
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        BE::Initialize();
    }
    void TearDown() override
    {
        BE::Shutdown();
        HomeTest::TearDown();
    }
};

// Typed values and byte blocks read back as written, in the Backend's
// preferences and in a free-standing map; unknown keys read as missing.
TEST_F(PropertyMapTest, ValuesAndBlocksRoundTrip)
{
    auto free = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    ASSERT_TRUE(free);
    for (BE::IPropertyMap* map : {PM::GetBackendPreferences().Get(), free.Get()}) {
        PM::WriteValue(*map, "k.bool", true);
        PM::WriteValue(*map, "k.u32", uint32_t(0xFFFFFFFF));
        // Needs more than 32 bits, so a value cut to int32_t on the way would show.
        PM::WriteValue(*map, "k.i64", int64_t(-254016000000LL));
        PM::WriteValue(*map, "k.text", zereviz::UTF16String(u"wide é"));
        // The zero and the bytes above 0x7F would expose a block handled as text.
        PM::WriteData(*map, "k.block", {0, 1, 0xFE, 0xFF});

        bool b = false;
        uint32_t u = 0;
        int64_t i = 0;
        zereviz::UTF16String s;
        std::vector<uint8_t> block;
        EXPECT_TRUE(PM::ReadValue(*map, "k.bool", b));
        EXPECT_TRUE(PM::ReadValue(*map, "k.u32", u));
        EXPECT_TRUE(PM::ReadValue(*map, "k.i64", i));
        EXPECT_TRUE(PM::ReadValue(*map, "k.text", s));
        EXPECT_TRUE(PM::ReadData(*map, "k.block", block));
        EXPECT_TRUE(b);
        EXPECT_EQ(u, 0xFFFFFFFFu);
        EXPECT_EQ(i, -254016000000LL);
        EXPECT_EQ(s, u"wide é");
        EXPECT_EQ(block, (std::vector<uint8_t>{0, 1, 0xFE, 0xFF}));

        // Starts at 9 rather than 0, so a failed read that clears its output is noticed.
        uint32_t missing = 9;
        EXPECT_FALSE(PM::ReadValue(*map, "k.never", missing));
        EXPECT_EQ(missing, 9u);
    }
}

// Without a started Backend there are no preferences to reach.
TEST_F(PropertyMapTest, NoBackendThrows)
{
    BE::Shutdown();
    EXPECT_THROW(PM::GetBackendPreferences(), QDR::NullInterfaceException);
    // TearDown shuts the Backend down again, so it has to be running when the test ends.
    BE::Initialize();
}

} // namespace
} // namespace agtest
