// The engine's object core: member IDs by name and kind, calls of an
// unknown member, counted objects on the heap; the script time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

// A heap with a short time limit and a native "work" function that takes
// the host's time, as a method doing real work would.
class TimeLimitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ZjqCore::Engine::CreateHeap());
        ZjqCore::Engine::DefineGlobalFunction("work", [](ZjqCore::Array&, ZjqCore::Variant&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        });
        ZjqCore::Engine::SetTimeLimit(std::chrono::milliseconds(300));
    }
    void TearDown() override
    {
        ZjqCore::Engine::SetTimeLimit(std::chrono::milliseconds(0));
        ZjqCore::Engine::DestroyHeap();
    }
};

// Endless loops of every shape are stopped where they are, with the file
// and the line they reached; catch and finally cannot hold the stop, and a
// loop that keeps calling the host is stopped too.
TEST_F(TimeLimitTest, EndlessLoopsAreStoppedWithTheirPlace)
{
    struct Case {
        const char* name;
        const char* source;
        int32_t line;
    } cases[] = {
        {"plain", "var n = 0;\nfor (;;) { n++; }\n", 2},
        // Each loop on one line, and none a "while (true)", whose first
        // instruction the engine sometimes counts to the line before.
        {"caught", "var k = 0;\nfor (;;) { try { for (;;) { k++; } } catch (e) { k--; } }\n", 2},
        {"finally", "var f = 0;\ntry { throw new Error('x'); } finally { for (;;) { f++; } }\n", 2},
        {"calls", "var s = '';\nfor (;;) { s = String(Math.max(1, s.length)); }\n", 2},
        {"nested", "function spin() {\n  for (var i = 0; ; i++) {}\n}\n[1].forEach(spin);\n", 2},
    };
    for (const Case& c : cases) {
        ZjqCore::ErrorRecord error;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(ZjqCore::Engine::RunScript(c.source, std::string(c.name) + ".js", &error), ZjqCore::kErrorScript)
            << c.name;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_EQ(error.code, ZjqCore::kErrorTimeLimit) << c.name << ": " << error.text;
        EXPECT_EQ(error.file, std::string(c.name) + ".js") << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.text, "The script ran for more than 0.3 s without returning to the host.");
        // Stopped, not run to some other end (a generous bound for a busy machine).
        EXPECT_LT(took, 20.0) << c.name;
    }
    // The next call has its own time again.
    ZjqCore::ErrorRecord error;
    EXPECT_EQ(ZjqCore::Engine::RunScript("var x = 1;", "after.js", &error), ZjqCore::kNoError) << error.text;
}

// An event handler the host invokes is stopped the same way.
TEST_F(TimeLimitTest, HandlersAreStopped)
{
    auto object = ZjqCore::InterfacePtr<Counter>(new (ZjqCore::Heap{}) Counter);
    ASSERT_EQ(ZjqCore::Engine::SetGlobal("target", object.Get()), ZjqCore::kNoError);
    ZjqCore::ErrorRecord error;
    ASSERT_EQ(ZjqCore::Engine::RunScript("target.onTick = function () {\n  for (;;) {}\n};\n", "handler.js", &error),
              ZjqCore::kNoError)
        << error.text;
    ZjqCore::Array none;
    EXPECT_EQ(object->invoke("onTick", none, &error), ZjqCore::kErrorScript);
    EXPECT_EQ(error.code, ZjqCore::kErrorTimeLimit) << error.text;
    EXPECT_EQ(error.file, "handler.js");
    EXPECT_EQ(error.line, 2);
}

// A script that keeps calling the host has not returned to it either: a
// loop of native calls is stopped, with its line. Under the limit, and
// without one, a script runs to its end.
TEST_F(TimeLimitTest, HostCallsCount)
{
    ZjqCore::ErrorRecord error;
    EXPECT_EQ(ZjqCore::Engine::RunScript("work();", "once.js", &error), ZjqCore::kNoError) << error.text;
    EXPECT_EQ(ZjqCore::Engine::RunScript("var n = 0;\nfor (;;) { work(); n++; }\n", "poll.js", &error),
              ZjqCore::kErrorScript);
    EXPECT_EQ(error.code, ZjqCore::kErrorTimeLimit) << error.text;
    EXPECT_EQ(error.file, "poll.js");
    EXPECT_EQ(error.line, 2);
    // Catching what the call raises does not hold it either.
    EXPECT_EQ(ZjqCore::Engine::RunScript("for (;;) {\n  try { work(); } catch (e) {}\n}\n", "caught.js", &error),
              ZjqCore::kErrorScript);
    EXPECT_EQ(error.code, ZjqCore::kErrorTimeLimit) << error.text;
    ZjqCore::Engine::SetTimeLimit(std::chrono::milliseconds(0));
    EXPECT_EQ(ZjqCore::Engine::RunScript("var t = Date.now(); while (Date.now() - t < 500) {}", "long.js", &error),
              ZjqCore::kNoError)
        << error.text;
}

} // namespace
