// The usage-analytics natives driven through their exports with a stand-in
// JNI environment, over a key store, an opt-in folder and record files of
// the test's own.
#include <jni.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FakeJni.h"
#include "QDR/RegistryKey.h"
#include "Win32/Executable.h"

extern "C" {
jint Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinSetProductDisplayName(JNIEnv*, jclass, jint, jstring);
jint Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinInitialize(JNIEnv*, jclass, jstring, jstring, jstring,
                                                                       jstring, jstring, jint, jint, jstring, jstring);
jint Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinDisplayOptInOutDialog(JNIEnv*, jclass, jint);
jint Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinGetLogHandle(JNIEnv*, jclass);
void Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(JNIEnv*, jclass);
jint Java_tollanware_arboide_nativelibs_Glowmark_UTLogEvent(JNIEnv*, jclass, jstring, jstring, jstring, jint, jint);
jint Java_tollanware_arboide_nativelibs_Glowmark_UTNewDataGroup(JNIEnv*, jclass, jstring, jstring, jstring, jint, jint);
jint Java_tollanware_arboide_nativelibs_Glowmark_UTAddToGroup(JNIEnv*, jclass, jint, jstring, jstring);
}

namespace {

namespace fs = std::filesystem;
using ArtImportLinkTest::FakeJni;

constexpr int kLogHandle = 7001;
const std::u16string kUserKey = u"Software\\Tollan\\CommonFiles\\Usage\\";

std::vector<std::string> ReadLines(const std::string& file)
{
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class GlowmarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "glowmark-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
        setenv("QVT_HOME", (mRoot + "/home").c_str(), 1);
        unsetenv("QVT_REGISTRY_DIR");
        unsetenv("QVT_USAGESESSION_NO_IDENTIFIER");
        setenv("QVT_TOLLANOPTIN_RECORD", (mRoot + "/optin.txt").c_str(), 1);
        setenv("QVT_USAGESESSION_RECORD", (mRoot + "/usage.txt").c_str(), 1);
        fs::create_directories(mRoot + "/optin");
        fs::create_directories(mRoot + "/empty");
        fs::create_symlink(QVT_TOLLANOPTIN, mRoot + "/optin/TollanOptin.dll");
        SetNames(0, u"Design Tool");
    }
    void TearDown() override
    {
        Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(env(), nullptr);
        EXPECT_EQ(mJni.outstandingChars, 0);
        Win32::testing::SetExecutablePathForTesting("");
        unsetenv("QVT_TOLLANOPTIN_RECORD");
        unsetenv("QVT_USAGESESSION_RECORD");
        unsetenv("QVT_USAGESESSION_NO_IDENTIFIER");
        std::error_code ec;
        fs::remove_all(mRoot, ec);
        unsetenv("QVT_HOME");
    }

    JNIEnv* env() { return mJni.env(); }
    jstring J(const std::u16string& text) { return mJni.String(text); }

    int SetNames(int kind, const std::u16string& name)
    {
        return Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinSetProductDisplayName(env(), nullptr, kind,
                                                                                            J(name));
    }
    // The five texts are "t1" to "t5" unless given as null.
    int Initialize(int mode, int owner, jstring folder, jstring key, bool text1 = true, bool text2 = true)
    {
        return Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinInitialize(
            env(), nullptr, text1 ? J(u"t1") : nullptr, text2 ? J(u"t2") : nullptr, J(u"t3"), J(u"t4"), J(u"t5"), mode,
            owner, folder, key);
    }
    int Initialize(int mode, const std::string& folder = "/optin")
    {
        return Initialize(mode, 9, J(std::u16string(folder.begin(), folder.end()).insert(0, Root16())), J(u"Tool"));
    }
    int Dialog(int owner)
    {
        return Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinDisplayOptInOutDialog(env(), nullptr, owner);
    }
    int LogHandle() { return Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinGetLogHandle(env(), nullptr); }
    int LogEvent()
    {
        return Java_tollanware_arboide_nativelibs_Glowmark_UTLogEvent(env(), nullptr, J(u"cat"), J(u"name"),
                                                                      J(u"detail"), 0, 0);
    }

    void SetValue(int root, const std::u16string& path, const std::u16string& name, uint32_t value)
    {
        QDR::RegistryKey key;
        ASSERT_GE(key.Create(root, path), 0);
        ASSERT_EQ(key.SetValue(name, value), QDR::kSuccess);
    }
    void SetOptIn(uint32_t value, const std::u16string& keyName = u"Tool")
    {
        SetValue(QDR::kRegistryRoot_User, kUserKey + keyName, u"OptIn", value);
    }
    void SetPolicy(uint32_t value)
    {
        SetValue(QDR::kRegistryRoot_Machine, u"SOFTWARE\\Policies\\Tollan\\QOPT", u"enabled", value);
    }

    std::u16string Root16() const { return std::u16string(mRoot.begin(), mRoot.end()); }
    std::vector<std::string> OptinCalls() const { return ReadLines(mRoot + "/optin.txt"); }
    std::vector<std::string> UsageCalls() const { return ReadLines(mRoot + "/usage.txt"); }
    std::string InitLine(int mode, int owner, const std::string& key = "Tool",
                         const std::string& folder = "/optin") const
    {
        return "TollanOptinInitializeW\tt1\tt2\tt3\tt4\tt5\t" + std::to_string(mode) + "\t" + std::to_string(owner) +
               "\t" + mRoot + folder + "\t" + key;
    }

    FakeJni mJni;
    std::string mRoot;
};

// Nothing decided and no policy: the library is started with the names, no
// crash detection, the five texts, the mode, the owner, the folder without
// its trailing separators and the key name, and events carry its handle.
TEST_F(GlowmarkTest, StartsWhenTheUserHasNotDeclined)
{
    EXPECT_EQ(Initialize(0, 9, J(Root16() + u"/optin//"), J(u"Tool")), 0);
    EXPECT_EQ(OptinCalls(), (std::vector<std::string>{"TollanOptinSetProductDisplayNameW\t0\tDesign Tool",
                                                      "TollanOptinEnableCrashDetection\t0", InitLine(0, 9)}));
    EXPECT_EQ(LogHandle(), kLogHandle);

    EXPECT_EQ(LogEvent(), 0);
    int group =
        Java_tollanware_arboide_nativelibs_Glowmark_UTNewDataGroup(env(), nullptr, J(u"g"), nullptr, J(u"é"), 0, 0);
    EXPECT_GT(group, 0);
    EXPECT_EQ(Java_tollanware_arboide_nativelibs_Glowmark_UTAddToGroup(env(), nullptr, group, J(u"k"), J(u"v")), 0);
    EXPECT_EQ(UsageCalls(),
              (std::vector<std::string>{"UTLogEvent\t7001\tcat\tname\tdetail", "UTNewDataGroup\t7001\tg\t(null)\té",
                                        "UTAddToGroup\t7001\t" + std::to_string(group) + "\tk\tv"}));
}

// The start test over the user's choice, the machine policy and the mode.
TEST_F(GlowmarkTest, StartTest)
{
    struct Case {
        int optIn;  // -1: no value
        int policy; // -1: no value
        int mode;
        bool starts;
        int recordedMode;
    };
    const Case cases[] = {
        {-1, -1, 0, true, 0},           {0, -1, 0, false, 0},  {1, 0, 0, false, 0},
        {-1, 0, 2, false, 2},           {-1, -1, 1, false, 1}, {1, -1, 1, true, 1},
        {2, -1, 1, false, 1},           {2, 5, 3, true, 3},    {-1, -1, 7, true, 0x7FFFFFFF},
        {-1, -1, -1, true, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("optIn " + std::to_string(c.optIn) + " policy " + std::to_string(c.policy) + " mode " +
                     std::to_string(c.mode));
        QDR::RegistryKey::DeleteKeyTree(QDR::kRegistryRoot_User, u"Software");
        QDR::RegistryKey::DeleteKeyTree(QDR::kRegistryRoot_Machine, u"SOFTWARE");
        if (c.optIn >= 0)
            SetOptIn(uint32_t(c.optIn));
        if (c.policy >= 0)
            SetPolicy(uint32_t(c.policy));
        fs::remove(mRoot + "/optin.txt");
        EXPECT_EQ(Initialize(c.mode), 0);
        std::vector<std::string> calls = OptinCalls();
        if (c.starts) {
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[2], InitLine(c.recordedMode, 9));
            EXPECT_EQ(LogHandle(), kLogHandle);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(LogHandle(), 0);
        }
        Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(env(), nullptr);
    }
}

// A declined programme loads nothing, yet events still reach the usage
// library, with handle 0.
TEST_F(GlowmarkTest, DeclinedStillForwardsEventsWithHandleZero)
{
    SetOptIn(0);
    EXPECT_EQ(Initialize(0), 0);
    EXPECT_TRUE(OptinCalls().empty());
    EXPECT_EQ(LogHandle(), 0);
    EXPECT_EQ(LogEvent(), 0);
    EXPECT_EQ(UsageCalls(), std::vector<std::string>{"UTLogEvent\t0\tcat\tname\tdetail"});
}

// Mode 1 without an agreement keeps the start for the dialog, which starts
// with the kept texts and its own owner, then shows itself; the kept start
// is used once.
TEST_F(GlowmarkTest, DialogStartsTheKeptInitialization)
{
    EXPECT_EQ(Initialize(1), 0);
    EXPECT_TRUE(OptinCalls().empty());
    EXPECT_EQ(Dialog(33), 0);
    EXPECT_EQ(OptinCalls(), (std::vector<std::string>{"TollanOptinSetProductDisplayNameW\t0\tDesign Tool",
                                                      "TollanOptinEnableCrashDetection\t0", InitLine(1, 33),
                                                      "TollanOptinDisplayOptInOutDialog\t33"}));
    EXPECT_EQ(Dialog(34), 0);
    EXPECT_EQ(OptinCalls().size(), 5u);
    EXPECT_EQ(OptinCalls().back(), "TollanOptinDisplayOptInOutDialog\t34");

    // After a shut-down the kept start is gone: the dialog does nothing.
    Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(env(), nullptr);
    EXPECT_EQ(LogHandle(), 0);
    EXPECT_EQ(OptinCalls().back(), "TollanOptinTerminate");
    EXPECT_EQ(Dialog(35), 0);
    EXPECT_EQ(OptinCalls().back(), "TollanOptinTerminate");
}

// Without a key text the key name is text1, both for the key store and for
// the opt-in library.
TEST_F(GlowmarkTest, KeyNameDefaultsToTheFirstText)
{
    SetOptIn(0, u"t1");
    EXPECT_EQ(Initialize(0, 9, J(Root16() + u"/optin"), nullptr), 0);
    EXPECT_TRUE(OptinCalls().empty());
    QDR::RegistryKey::DeleteKeyTree(QDR::kRegistryRoot_User, u"Software");
    EXPECT_EQ(Initialize(0, 9, J(Root16() + u"/optin"), nullptr), 0);
    ASSERT_EQ(OptinCalls().size(), 3u);
    EXPECT_EQ(OptinCalls()[2], InitLine(0, 9, "t1"));
}

// The library missing from the opt-in folder is loaded from the
// executable's folder; no folder text means that folder is the opt-in one.
TEST_F(GlowmarkTest, FallsBackToTheExecutablesFolder)
{
    Win32::testing::SetExecutablePathForTesting(mRoot + "/optin/tool.exe");
    EXPECT_EQ(Initialize(0, "/empty/"), 0);
    ASSERT_EQ(OptinCalls().size(), 3u);
    EXPECT_EQ(OptinCalls()[2], InitLine(0, 9, "Tool", "/empty"));
    EXPECT_EQ(LogHandle(), kLogHandle);
    Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(env(), nullptr);

    EXPECT_EQ(Initialize(0, 9, nullptr, J(u"Tool")), 0);
    EXPECT_EQ(OptinCalls().back(), InitLine(0, 9, "Tool", "/optin"));
}

// Each failure result comes from its own case.
TEST_F(GlowmarkTest, InitializationFailures)
{
    fs::create_directories(mRoot + "/wrong");
    fs::create_symlink(QVT_USAGESESSION, mRoot + "/wrong/TollanOptin.dll");
    Win32::testing::SetExecutablePathForTesting(mRoot + "/empty/tool.exe");
    EXPECT_EQ(Initialize(0, 9, J(Root16() + u"/optin"), J(u"Tool"), false, true), -4);
    EXPECT_EQ(Initialize(0, 9, J(Root16() + u"/optin"), J(u"Tool"), true, false), -5);
    EXPECT_EQ(Initialize(0, 9, J(u"/optin\xD800"), J(u"Tool")), -3);
    EXPECT_EQ(Initialize(0, "/empty"), -1);
    // A library that lacks the procedures is not started.
    EXPECT_EQ(Initialize(0, "/wrong"), -1);
    Win32::testing::SetExecutablePathForTesting("tool.exe");
    EXPECT_EQ(Initialize(0, 9, nullptr, J(u"Tool")), -2);
    EXPECT_TRUE(OptinCalls().empty());
    EXPECT_EQ(LogHandle(), 0);

    // A kept start whose library cannot be loaded fails the dialog.
    EXPECT_EQ(Initialize(1, "/empty"), 0);
    EXPECT_EQ(Dialog(1), -1);
}

// The display-name kinds: 0 to 4 keep the one name, 5 and a name that is
// not text fail, any other kind is 0; the names go over at the start.
TEST_F(GlowmarkTest, DisplayNames)
{
    struct Case {
        int kind;
        std::u16string name;
        int result;
        std::string handedOver;
    };
    const Case cases[] = {
        {0, u"Tool", 0, "0\tTool"}, {1, u"Tool", 0, "1\tTool"},  {2, u"Tool", 0, "2\tTool"},
        {3, u"Tool", 0, "3\tTool"}, {4, u"Tööl", 0, "4\tTööl"},  {5, u"Tool", -1, "5\t(none)"},
        {9, u"Tool", 0, "0\tTool"}, {-2, u"Tool", 0, "0\tTool"}, {0, u"\xDC00", -2, "5\t(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(SetNames(c.kind, c.name), c.result);
        fs::remove(mRoot + "/optin.txt");
        EXPECT_EQ(Initialize(0), 0);
        ASSERT_FALSE(OptinCalls().empty());
        EXPECT_EQ(OptinCalls()[0], "TollanOptinSetProductDisplayNameW\t" + c.handedOver);
        Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(env(), nullptr);
    }
}

// A group the usage library makes no identifier for answers -1.
TEST_F(GlowmarkTest, NewDataGroupWithoutIdentifier)
{
    setenv("QVT_USAGESESSION_NO_IDENTIFIER", "1", 1);
    EXPECT_EQ(
        Java_tollanware_arboide_nativelibs_Glowmark_UTNewDataGroup(env(), nullptr, J(u"a"), J(u"b"), J(u"c"), 0, 0),
        -1);
    EXPECT_EQ(UsageCalls(), std::vector<std::string>{"UTNewDataGroup\t0\ta\tb\tc"});
}

} // namespace
