// The engine's object core: member IDs by name and kind, calls of an
// unknown member, counted objects on the heap.
#include <gtest/gtest.h>

#include "ZjqCore/ZjqCore.h"

namespace {

class Counter : public ZjqCore::LiveObject {
public:
    int32_t call(int32_t id, ZjqCore::Array& args, ZjqCore::Variant& result, ZjqCore::ErrorRecord* e) override
    {
        int32_t mine = 0;
        if (getIDForName("count", mine) != ZjqCore::kNoError || id != mine)
            return LiveObject::call(id, args, result, e);
        result.Set(int32_t(args.GetCount()));
        return ZjqCore::kNoError;
    }
};

// A declared name reaches the object's call with its ID; another name is
// no member, and the error record says so.
TEST(ZjqCoreTest, MembersByName)
{
    auto object = ZjqCore::InterfacePtr<Counter>(new (ZjqCore::Heap{}) Counter);
    int32_t id = 0;
    ASSERT_EQ(object->createIDForName("count", id, ZjqCore::kMemberKindMethod), ZjqCore::kNoError);
    ZjqCore::Array args;
    args += ZjqCore::Variant(true);
    args += ZjqCore::Variant(2.5);
    ZjqCore::Variant result;
    EXPECT_EQ(object->callByName("count", args, result), ZjqCore::kNoError);
    ASSERT_TRUE(result.Holds<int32_t>());
    EXPECT_EQ(*result.Get<int32_t>(), 2);
    ZjqCore::ErrorRecord error;
    EXPECT_EQ(object->callByName("other", args, result, &error), ZjqCore::kErrorNoSuchMember);
    EXPECT_EQ(error.code, ZjqCore::kErrorNoSuchMember);
    int32_t kind = 0;
    EXPECT_EQ(object->getIDForName("count", id, &kind), ZjqCore::kNoError);
    EXPECT_EQ(kind, ZjqCore::kMemberKindMethod);
}

// The last release frees the object's heap block.
TEST(ZjqCoreTest, LastReleaseFrees)
{
    const size_t before = ZjqCore::Heap::LiveBlocks();
    auto* raw = new (ZjqCore::Heap{}) Counter;
    EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before + 1);
    raw->AddRef();
    raw->AddRef();
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before + 1);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before);
}

} // namespace
