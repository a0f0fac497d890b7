// The script layer: the application object's method table reached by
// member ID and by name, objects on the engine's heap, conversions.
#include <gtest/gtest.h>

#include "ScriptTier/ScriptTier.h"

namespace {

// A method stored on the application object under its member ID is what a
// call by name reaches; the handler gets the arguments and fills the result.
TEST(ScriptTierTest, MethodTableByIDAndName)
{
    ScriptTier::Initialize();
    ScriptTier::ScriptObject* app = ScriptTier::GetAppScriptObject();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app, ScriptTier::GetAppScriptObject());
    int32_t id = 0;
    ASSERT_EQ(app->createIDForName("twice", id, ZjqCore::kMemberKindMethod), ZjqCore::kNoError);
    int32_t again = 0;
    EXPECT_EQ(app->createIDForName("twice", again, ZjqCore::kMemberKindMethod), ZjqCore::kNoError);
    EXPECT_EQ(again, id);
    int32_t other = 0;
    EXPECT_EQ(app->createIDForName("count", other, ZjqCore::kMemberKindProperty), ZjqCore::kNoError);
    EXPECT_NE(other, id);
    EXPECT_EQ(app->createIDForName("count", other, ZjqCore::kMemberKindMethod), ZjqCore::kErrorKindMismatch);

    app->GetMethodTable()[id] = [](ZjqCore::Array& args, ZjqCore::Variant& result) {
        if (args.GetCount() != 1)
            throw ScriptTier::IllegalNumberArgs();
        int32_t v = 0;
        ASSERT_TRUE(ScriptTier::VariantToType::Convert(args[0], v));
        ScriptTier::TypeToVariant::Convert(v * 2, result);
    };
    ZjqCore::Array args;
    args += ZjqCore::Variant(int32_t(21));
    ZjqCore::Variant result;
    EXPECT_EQ(ScriptTier::CallMethod(*app, "twice", args, result), ZjqCore::kNoError);
    ASSERT_TRUE(result.Holds<int32_t>());
    EXPECT_EQ(*result.Get<int32_t>(), 42);

    ZjqCore::Array none;
    try {
        ScriptTier::CallMethod(*app, "twice", none, result);
        FAIL() << "no exception";
    } catch (const ScriptTier::IllegalNumberArgs& e) {
        EXPECT_STREQ(e.what(), "Illegal number of arguments.");
    }
    EXPECT_EQ(ScriptTier::CallMethod(*app, "missing", none, result), ZjqCore::kErrorNoSuchMember);
    EXPECT_EQ(ScriptTier::CallMethod(*app, "count", none, result), ZjqCore::kErrorNoSuchMember);
    ScriptTier::Terminate();
}

// Objects live on the engine's heap and go with their last reference; a
// result that holds one keeps it alive.
TEST(ScriptTierTest, LiveObjectsOnTheHeap)
{
    const size_t before = ZjqCore::Heap::LiveBlocks();
    {
        auto object = ZjqCore::InterfacePtr<ZjqCore::LiveObject>(new (ZjqCore::Heap()) ScriptTier::ScriptObject(true));
        EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before + 1);
        EXPECT_EQ(object->GetRefCount(), 1u);
        ZjqCore::Variant result;
        ScriptTier::TypeToVariant::Convert(object, result);
        EXPECT_EQ(object->GetRefCount(), 2u);
        object = nullptr;
        ASSERT_TRUE(result.Holds<ZjqCore::InterfacePtr<ZjqCore::LiveObject>>());
        EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before + 1);
    }
    EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before);
}

// Conversions refuse other types and numbers out of range.
TEST(ScriptTierTest, Conversions)
{
    int32_t i = 7;
    EXPECT_FALSE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(zereviz::UTF16String(u"x")), i));
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(1e12), i));
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(3.0), i));
    EXPECT_EQ(i, 3);
    uint32_t u = 0;
    EXPECT_FALSE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(-1.0), u));
    zereviz::UTF16String s;
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(zereviz::UTF16String(u"abc")), s));
    EXPECT_EQ(s, u"abc");
    bool b = false;
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(true), b));
    EXPECT_TRUE(b);
}

// Start and stop are counted and bring the engine's core with them.
TEST(ScriptTierTest, CountedStart)
{
    ScriptTier::Initialize();
    ScriptTier::Initialize();
    EXPECT_EQ(ZjqCore::GetStartCount(), 2);
    ScriptTier::Terminate();
    EXPECT_EQ(ScriptTier::GetStartCount(), 1);
    ScriptTier::Terminate();
    EXPECT_EQ(ScriptTier::GetStartCount(), 0);
    EXPECT_EQ(ZjqCore::GetStartCount(), 0);
}

} // namespace
