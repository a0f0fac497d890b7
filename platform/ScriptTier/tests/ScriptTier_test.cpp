// The script layer: the application object's method table reached by
// member ID and by name, objects on the engine's heap, conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "QDR/Exceptions.h"
#include "ScriptTier/ScriptTier.h"
#include "qelcore/Debug.h"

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
    // The application object outlives this test, so the ID and the handler stored under it remain
    // for later tests in the process.
    ASSERT_EQ(app->createIDForName("twice", id, ZjqCore::kMemberKindMethod), ZjqCore::kNoError);
    int32_t again = 0;
    EXPECT_EQ(app->createIDForName("twice", again, ZjqCore::kMemberKindMethod), ZjqCore::kNoError);
    EXPECT_EQ(again, id);
    int32_t other = 0;
    EXPECT_EQ(app->createIDForName("count", other, ZjqCore::kMemberKindProperty), ZjqCore::kNoError);
    EXPECT_NE(other, id);
    // A name keeps the kind it was first registered with, so asking for the property as a method
    // is refused.
    EXPECT_EQ(app->createIDForName("count", other, ZjqCore::kMemberKindMethod), ZjqCore::kErrorKindMismatch);

    app->GetMethodTable()[id] = [](ZjqCore::Array& args, ZjqCore::Variant& result) {
        // The table does not check argument counts; each handler has to do that itself.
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
    // The exception passes through ScriptObject::call and CallMethod unchanged, so a C++ caller
    // catches it by type instead of getting an error code.
    try {
        ScriptTier::CallMethod(*app, "twice", none, result);
        FAIL() << "no exception";
    } catch (const ScriptTier::IllegalNumberArgs& e) {
        EXPECT_STREQ(e.what(), "Illegal number of arguments.");
    }
    EXPECT_EQ(ScriptTier::CallMethod(*app, "missing", none, result), ZjqCore::kErrorNoSuchMember);
    // "count" has an ID but only as a property, so calling it answers the same as a name that was
    // not registered.
    EXPECT_EQ(ScriptTier::CallMethod(*app, "count", none, result), ZjqCore::kErrorNoSuchMember);
    ScriptTier::Terminate();
}

// Objects live on the engine's heap and go with their last reference; a
// result that holds one keeps it alive.
TEST(ScriptTierTest, LiveObjectsOnTheHeap)
{
    // Compared as a difference, since blocks from earlier tests, such as the application object,
    // may still be alive.
    const size_t before = ZjqCore::Heap::LiveBlocks();
    {
        auto object = ZjqCore::InterfacePtr<ZjqCore::LiveObject>(new (ZjqCore::Heap{}) ScriptTier::ScriptObject(true));
        EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), before + 1);
        EXPECT_EQ(object->GetRefCount(), 1u);
        ZjqCore::Variant result;
        ScriptTier::TypeToVariant::Convert(object, result);
        // One reference is held by the local pointer and one by the variant.
        EXPECT_EQ(object->GetRefCount(), 2u);
        // Leaves the variant as the sole owner; the block is freed when result goes out of scope.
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
    // A refused conversion leaves the caller's value alone, so the 7 set above is still there.
    EXPECT_EQ(i, 7);
    // The language's ToInt32 and ToUint32: modulo 2^32.
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(1e12), i));
    // 1e12 modulo 2^32 is 3567587328, which read as signed is -727379968.
    EXPECT_EQ(i, int32_t(uint32_t(uint64_t(1e12) % 4294967296ull)));
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(3.9), i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(-3.9), i));
    // The fraction is cut towards zero; rounding down would give -4.
    EXPECT_EQ(i, -3);
    uint32_t u = 0;
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(-1.0), u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(std::nan("")), u));
    // u still held 4294967295 from the check before, so the 0 shows that NaN was converted and
    // written, not refused.
    EXPECT_EQ(u, 0u);
    zereviz::UTF16String n;
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(29.97), n));
    EXPECT_EQ(n, u"29.97");
    EXPECT_TRUE(ScriptTier::VariantToType::Convert(ZjqCore::Variant(640.0), n));
    EXPECT_EQ(n, u"640");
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
    // Exact counts are compared, so this holds only if the tests that ran before paired their
    // starts and stops.
    EXPECT_EQ(ZjqCore::GetStartCount(), 2);
    ScriptTier::Terminate();
    EXPECT_EQ(ScriptTier::GetStartCount(), 1);
    ScriptTier::Terminate();
    EXPECT_EQ(ScriptTier::GetStartCount(), 0);
    EXPECT_EQ(ZjqCore::GetStartCount(), 0);
}

// ---- scripts -----------------------------------------------------------------------------------

// A script object whose methods echo their arguments through the
// conversions, and record what a script hands them.
class Echo : public ScriptTier::ScriptObject {
public:
    // Registers the methods the scripts call. The converting ones ignore the conversion's answer,
    // so an argument that cannot be converted comes back as the zero or empty start value.
    Echo() : ScriptObject(true)
    {
        ++sLive;
        // Hands the variant back without any conversion, so lists and objects return as the type
        // they arrived in.
        Add("echo", [](ZjqCore::Array& a, ZjqCore::Variant& r) { r = a[0]; });
        Add("int", [](ZjqCore::Array& a, ZjqCore::Variant& r) {
            int32_t v = 0;
            ScriptTier::VariantToType::Convert(a[0], v);
            ScriptTier::TypeToVariant::Convert(v, r);
        });
        Add("uint", [](ZjqCore::Array& a, ZjqCore::Variant& r) {
            uint32_t v = 0;
            ScriptTier::VariantToType::Convert(a[0], v);
            // Set directly, because TypeToVariant has no overload for uint32_t and the call would
            // be ambiguous.
            r.Set(v);
        });
        Add("dbl", [](ZjqCore::Array& a, ZjqCore::Variant& r) {
            double v = 0;
            ScriptTier::VariantToType::Convert(a[0], v);
            ScriptTier::TypeToVariant::Convert(v, r);
        });
        Add("str", [](ZjqCore::Array& a, ZjqCore::Variant& r) {
            zereviz::UTF16String v;
            ScriptTier::VariantToType::Convert(a[0], v);
            ScriptTier::TypeToVariant::Convert(v, r);
        });
        Add(
            "list",
            [](ZjqCore::Array&, ZjqCore::Variant& r) {
                ScriptTier::TypeToVariant::Convert(std::vector<zereviz::UTF16String>{u"a", u"\u00e9"}, r);
            },
            0);
        Add(
            "nothing",
            [](ZjqCore::Array&, ZjqCore::Variant& r) {
                ScriptTier::TypeToVariant::Convert(ZjqCore::InterfacePtr<ZjqCore::LiveObject>(), r);
            },
            0);
        Add(
            "make",
            [](ZjqCore::Array&, ZjqCore::Variant& r) {
                // The local pointer lets go when the handler returns; the reference in the result
                // keeps the new object alive on its way to the script.
                auto made = ZjqCore::InterfacePtr<ZjqCore::LiveObject>(new (ZjqCore::Heap{}) Echo);
                ScriptTier::TypeToVariant::Convert(made, r);
            },
            0);
        // Reports how many calls to "one" got past the argument count check, which lets a test
        // prove that a refused call did not run.
        Add(
            "count", [this](ZjqCore::Array&, ZjqCore::Variant& r) { r.Set(mRuns); }, 0);
        Add("one", [this](ZjqCore::Array&, ZjqCore::Variant& r) {
            ++mRuns;
            r.Set(true);
        });
        // Stands for a failing component: the exception leaves the handler and has to reach the
        // script as an error it can catch.
        Add(
            "raiseNull", [](ZjqCore::Array&, ZjqCore::Variant&) { throw QDR::NullInterfaceException(); }, 0);
        Add(
            "record",
            [this](ZjqCore::Array& a, ZjqCore::Variant&) {
                // The variants are copied, so a test can look at them after the script that passed
                // them has ended.
                for (size_t i = 0; i < a.GetCount(); ++i)
                    recorded.push_back(a[i]);
            },
            -1);
    }
    // Living Echo objects across all tests; it shows whether the engine really freed what a script
    // dropped.
    static inline int sLive = 0;
    std::vector<ZjqCore::Variant> recorded;

protected:
    // Protected, so an Echo cannot be deleted directly or put on the stack; it goes when its last
    // reference is released.
    ~Echo() override { --sLive; }

private:
    // A method taking exactly `count` arguments (-1: any number).
    void Add(const char* name, const std::function<void(ZjqCore::Array&, ZjqCore::Variant&)>& body, int count = 1)
    {
        int32_t id = 0;
        createIDForName(name, id, ZjqCore::kMemberKindMethod);
        // body and count are captured by copy, because the handler runs long after the references
        // given to Add have ended.
        GetMethodTable()[id] = [body, count](ZjqCore::Array& a, ZjqCore::Variant& r) {
            // The sign is tested first: -1 cast to size_t would be a huge count that no call could
            // match.
            if (count >= 0 && a.GetCount() != size_t(count))
                throw ScriptTier::IllegalNumberArgs();
            body(a, r);
        };
    }
    uint32_t mRuns = 0;
};

// Gives each test a started script layer and a fresh Echo that scripts reach as the global "t".
// What handlers record is read back through mEcho, which holds its own reference beside the
// heap's.
class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Made before the blocks are counted; otherwise the first test to create it would seem to
        // leak one block.
        ScriptTier::GetAppScriptObject(); // lives as long as the process
        mBefore = ZjqCore::Heap::LiveBlocks();
        ScriptTier::Initialize();
        mEcho = ZjqCore::InterfacePtr<Echo>(new (ZjqCore::Heap{}) Echo);
        // Needs the heap that Initialize has just made. A failed assertion here keeps the test
        // body from running.
        ASSERT_EQ(ZjqCore::Engine::SetGlobal("t", mEcho.Get()), ZjqCore::kNoError);
    }
    void TearDown() override
    {
        // Released before the stop, so the heap holds the remaining reference to "t" and frees the
        // object as it is destroyed.
        mEcho = nullptr;
        ScriptTier::Terminate();
    }
    // Gives an empty string on success and otherwise a text such as "message at test.js:1", so
    // comparing with "" prints the script's error when a test fails.
    std::string Run(const std::string& text)
    {
        ZjqCore::ErrorRecord error;
        if (ScriptTier::RunScript(text, "test.js", &error) != ZjqCore::kNoError)
            return error.text + " at " + error.file + ":" + std::to_string(error.line);
        return "";
    }
    size_t mBefore = 0;
    ZjqCore::InterfacePtr<Echo> mEcho;
};

// Script numbers arrive as double, even those a handler set as an integer. Any other type gives
// -12345.0, a value no test here expects, so a wrong type fails the comparison and does not
// dereference null.
double Num(const ZjqCore::Variant& v)
{
    const double* d = v.Get<double>();
    return d ? *d : -12345.0;
}
std::u16string Text(const ZjqCore::Variant& v)
{
    const auto* s = v.Get<zereviz::UTF16String>();
    return s ? *s : u"<not a text>";
}

// Values cross both ways as their types: the script sees numbers by
// ToInt32 and ToUint32, strings as UTF-16 code units (a lone surrogate
// too), lists as arrays and an empty object as null.
TEST_F(ScriptTest, ValuesRoundTrip)
{
    // All values go through a single t.record call, so the position of an argument is its index in
    // recorded.
    ASSERT_EQ(Run("t.record(t.echo(true), t.int(-1), t.uint(4294967295), t.uint(-1), t.int(4294967295), t.dbl(0.5),"
                  " t.str(''), t.str('\\u00e9'), t.str('\\uD83D\\uDE00').length, t.str('\\uD800').length,"
                  " t.str('\\uD800').charCodeAt(0), t.list().length, t.list()[1], t.nothing() === null,"
                  " t.str(29.97), t.int(true), t.str('\\uD83D\\uDE00'), t.str('\\uDC00x'), t.echo(['p', 'q']),"
                  " t.make() !== t, t.echo(t) === t);"),
              "");
    const auto& r = mEcho->recorded;
    // Asserted, not just expected, because the lines below index up to 20.
    ASSERT_EQ(r.size(), 21u);
    ASSERT_TRUE(r[0].Holds<bool>());
    EXPECT_TRUE(*r[0].Get<bool>());
    EXPECT_EQ(Num(r[1]), -1.0);
    EXPECT_EQ(Num(r[2]), 4294967295.0);
    // uint(-1) wraps to 2^32 - 1, and int(4294967295) below goes the other way to -1.
    EXPECT_EQ(Num(r[3]), 4294967295.0);
    EXPECT_EQ(Num(r[4]), -1.0);
    EXPECT_EQ(Num(r[5]), 0.5);
    EXPECT_EQ(Text(r[6]), u"");
    EXPECT_EQ(Text(r[7]), u"\u00e9");
    // A character outside the basic plane is a surrogate pair and so has length 2.
    EXPECT_EQ(Num(r[8]), 2.0);
    EXPECT_EQ(Num(r[9]), 1.0);
    // Length 1 alone would also fit a replacement character; the code unit shows that the lone
    // surrogate itself came through.
    EXPECT_EQ(Num(r[10]), double(0xD800));
    EXPECT_EQ(Num(r[11]), 2.0);
    EXPECT_EQ(Text(r[12]), u"\u00e9");
    EXPECT_TRUE(*r[13].Get<bool>());
    EXPECT_EQ(Text(r[14]), u"29.97");
    EXPECT_EQ(Num(r[15]), 1.0);
    EXPECT_EQ(Text(r[16]), u"\U0001F600");
    // The hex escape stops at x, which is not a hex digit, so the literal is a lone low surrogate
    // followed by the letter x.
    EXPECT_EQ(Text(r[17]), std::u16string(u"\xDC00x"));
    ASSERT_TRUE(r[18].Holds<ZjqCore::Variant::StringList>());
    EXPECT_EQ(*r[18].Get<ZjqCore::Variant::StringList>(), (ZjqCore::Variant::StringList{u"p", u"q"}));
    // A made object is distinct from t, while t sent out and back, checked next, is the identical
    // script object.
    EXPECT_TRUE(*r[19].Get<bool>());
    EXPECT_TRUE(*r[20].Get<bool>());
}

// A wrong count raises "Illegal number of arguments." which the script
// catches, and the method does not run; a component exception arrives with
// its text; a method taken off its object is a type error elsewhere.
TEST_F(ScriptTest, ErrorsBecomeScriptErrors)
{
    // Each failing call is caught inside the script, so the script as a whole ends without an
    // error. The method f is taken from t and then tried on another Echo, on a plain object and
    // with no object at all.
    ASSERT_EQ(Run("var texts = [];"
                  "try { t.one(); } catch (e) { texts.push(e.message); }"
                  "try { t.one(1, 2); } catch (e) { texts.push(e.message); }"
                  "try { t.raiseNull(); } catch (e) { texts.push(e.message); }"
                  "var f = t.one; var other = t.make();"
                  "try { f.call(other, 1); } catch (e) { texts.push(e instanceof TypeError); }"
                  "try { f.call({}, 1); } catch (e) { texts.push(e instanceof TypeError); }"
                  "try { f(1); } catch (e) { texts.push(e instanceof TypeError); }"
                  "t.record(texts, t.count(), f.call(t, 1), t.count());"),
              "");
    const auto& r = mEcho->recorded;
    ASSERT_EQ(r.size(), 4u);
    ASSERT_TRUE(r[0].Holds<ZjqCore::Variant::StringList>());
    // The array crosses as a list of strings, so the three booleans pushed after the messages
    // arrive as the text "true".
    EXPECT_EQ(
        *r[0].Get<ZjqCore::Variant::StringList>(),
        (ZjqCore::Variant::StringList{u"Illegal number of arguments.", u"Illegal number of arguments.",
                                      u"A NULL interface pointer has been dereferenced.", u"true", u"true", u"true"}));
    // None of the refused calls raised the run count. Arguments are evaluated from left to right,
    // so the count is 0 before f.call(t, 1) and 1 after it.
    EXPECT_EQ(Num(r[1]), 0.0);
    EXPECT_TRUE(*r[2].Get<bool>());
    EXPECT_EQ(Num(r[3]), 1.0);
}

// Properties are data properties that put sets and scripts read at once;
// events call the script's function on the object, and a missing one or
// one that raises is traced and ignored.
TEST_F(ScriptTest, PropertiesAndEvents)
{
    std::string traced;
    zereviz::debug::SetTraceLevel("ZjqCore", 1);
    zereviz::debug::SetTraceSink([&traced](std::string_view line) { traced += line; });
    int32_t id = 0;
    ASSERT_EQ(mEcho->createIDForName("width", id, ZjqCore::kMemberKindProperty), ZjqCore::kNoError);
    // The ID alone is not enough for put: the property is created on the object first. "height"
    // below has neither, and its put is refused.
    ASSERT_EQ(mEcho->createProperty("width", id, ZjqCore::kMemberKindProperty), ZjqCore::kNoError);
    ASSERT_EQ(mEcho->put("width", ZjqCore::Variant(0.0), -1, nullptr), ZjqCore::kNoError);
    EXPECT_NE(mEcho->put("height", ZjqCore::Variant(0.0), -1, nullptr), ZjqCore::kNoError);
    // Records the width once before the host changes it and again afterwards, so the two entries
    // show that scripts read the current value.
    ASSERT_EQ(Run("t.record(t.width); t.onDone = function (ok, n) { t.record(ok, n, this === t); };"
                  "t.onBad = function () { throw new Error('bad handler'); };"),
              "");
    ASSERT_EQ(mEcho->put("width", ZjqCore::Variant(int32_t(640)), -1, nullptr), ZjqCore::kNoError);
    ASSERT_EQ(Run("t.record(t.width);"), "");
    ZjqCore::Array args;
    // These become ok and n in onDone, recorded as entries 2 and 3; entry 4 tells whether this was
    // the object t.
    args += ZjqCore::Variant(false);
    args += ZjqCore::Variant(2.5);
    EXPECT_EQ(mEcho->invoke("onDone", args, nullptr), ZjqCore::kNoError);
    // The caller still gets an error code for a missing handler, although no exception is raised.
    EXPECT_EQ(mEcho->invoke("onMissing", args, nullptr), ZjqCore::kErrorNoSuchMember);
    ZjqCore::ErrorRecord error;
    EXPECT_EQ(mEcho->invoke("onBad", args, &error), ZjqCore::kErrorScript);
    EXPECT_NE(error.text.find("bad handler"), std::string::npos);
    const auto& r = mEcho->recorded;
    // Two widths and the three values from onDone; onBad throws before it records anything.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(Num(r[0]), 0.0);
    EXPECT_EQ(Num(r[1]), 640.0);
    EXPECT_FALSE(*r[2].Get<bool>());
    EXPECT_EQ(Num(r[3]), 2.5);
    EXPECT_TRUE(*r[4].Get<bool>());
    // The host reads back 640 as a double, though it was put as an int32_t.
    ZjqCore::Variant width;
    ASSERT_EQ(mEcho->get("width", width), ZjqCore::kNoError);
    EXPECT_EQ(Num(width), 640.0);
    zereviz::debug::SetTraceSink({});
    zereviz::debug::SetTraceLevel("ZjqCore", 0);
    EXPECT_NE(traced.find("onMissing"), std::string::npos) << traced;
    EXPECT_NE(traced.find("bad handler"), std::string::npos) << traced;
}

// An error the script does not catch names its file and line; a call from
// another thread is refused.
TEST_F(ScriptTest, UncaughtErrorsAndOtherThreads)
{
    ZjqCore::ErrorRecord error;
    EXPECT_EQ(ScriptTier::RunScript("var a = 1;\nvar b = 2;\nthrow new Error('stop here');", "job.js", &error),
              ZjqCore::kErrorScript);
    EXPECT_EQ(error.file, "job.js");
    // Lines are counted from 1, and the throw stands after two line breaks.
    EXPECT_EQ(error.line, 3);
    EXPECT_NE(error.text.find("stop here"), std::string::npos);
    // This fails while being parsed, so none of it runs; the same record is filled again, its line
    // going from 3 to 1.
    EXPECT_EQ(ScriptTier::RunScript("var = ;", "broken.js", &error), ZjqCore::kErrorScript);
    EXPECT_EQ(error.line, 1);

    int32_t fromThread = 0, invoked = 0;
    std::thread other([&] {
        fromThread = ScriptTier::RunScript("t.one(1);", "other.js", nullptr);
        ZjqCore::Array none;
        invoked = mEcho->invoke("onDone", none, nullptr);
    });
    // The results are written by the other thread through references, so they may be read only
    // after the join.
    other.join();
    EXPECT_EQ(fromThread, ZjqCore::kErrorNoEngine);
    EXPECT_EQ(invoked, ZjqCore::kErrorNoEngine);
    // Back on the heap's own thread the engine still works, and a count of 0 shows that the
    // refused script did not run t.one.
    ASSERT_EQ(Run("t.record(t.count());"), "");
    EXPECT_EQ(Num(mEcho->recorded.back()), 0.0);
}

// An object the script drops is freed; the heap's destruction releases
// the rest, so no script object outlives it.
TEST_F(ScriptTest, DroppedObjectsAreFreedAndTheHeapReleasesTheRest)
{
    // Taken before the script makes more, so it counts the fixture's own Echo.
    const int live = Echo::sLive;
    // The loop drops five objects. The one in cycle refers to itself, so reference counting alone
    // cannot free it and the collector has to.
    ASSERT_EQ(Run("var kept = t.make(); (function () { for (var i = 0; i < 5; ++i) t.make(); })();"
                  "var cycle = t.make(); cycle.self = cycle; cycle = null;"),
              "");
    ZjqCore::Engine::CollectGarbage();
    // With the fixture's object counted as 1, this expects 2.
    EXPECT_EQ(Echo::sLive, live + 1); // only `kept`
    // From here the heap holds the remaining references to t and kept, so destroying it must free
    // both.
    mEcho = nullptr;
    // The fixture made one start, so this is the last stop and destroys the heap.
    ScriptTier::Terminate();
    EXPECT_EQ(Echo::sLive, 0);
    // mBefore already includes the application object, which survives the stop.
    EXPECT_EQ(ZjqCore::Heap::LiveBlocks(), mBefore);
    // Gives the fixture's Terminate a start to pair with; mEcho is already empty, so clearing it
    // again there does nothing.
    ScriptTier::Initialize(); // for TearDown
}

} // namespace
