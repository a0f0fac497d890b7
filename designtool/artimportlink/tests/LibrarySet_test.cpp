// Start and stop of the outside libraries, driven through the exported
// lifecycle natives with a stand-in JNIEnv, read back from the stand-ins'
// shared call record.
#include "FakeJni.h"
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "StandInFolder.h"

#include "Kux/StandInCalls.h"
#include "TollanGXL/testing.h"
#include "TollanPDFL/PDFLTesting.h"
#include "Win32/DebugOutput.h"
#include "Win32/ModuleFiles.h"
#include "Win32/WindowClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>

extern "C" {
jint Java_tollanware_arboide_nativelibs_ArtImportLink_InitializeImpl(JNIEnv*, jclass, jstring, jstring);
void Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(JNIEnv*, jclass);
}

namespace {

using namespace ArtImportLink;
using namespace ArtImportLinkTest;
namespace standins = Kux::standins;

// A lookup for steps that only hand it on.
void* FakeLookup(const char*, const char*, const char*) { return nullptr; }

std::string Hex(const void* p) {
  if (!p) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

class LibrarySetTest : public ::testing::Test {
protected:
  void SetUp() override {
    standins::ClearCalls();
    standins::ClearAnswers();
    TollanPDFL::testing::OfferDefaultTables();
    Win32::testing::TakeDebugOutput();
  }
  void TearDown() override {
    Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(jni.env(), nullptr);
    standins::ClearAnswers();
  }

  jint Initialize(const std::string& folder) {
    return Java_tollanware_arboide_nativelibs_ArtImportLink_InitializeImpl(
        jni.env(), nullptr, jni.String(std::u16string(folder.begin(), folder.end())), jni.String(u"en_US"));
  }
  void Shutdown() { Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(jni.env(), nullptr); }

  // The record without the PDF library's table requests.
  static std::vector<std::string> CallsWithoutTables() {
    std::vector<std::string> calls = standins::Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) { return c.rfind("PDFLGetTable(", 0) == 0; }),
                calls.end());
    return calls;
  }

  TestTree tree;
  FakeJni jni;
};

// A start calls every library once, in its order, with its arguments; the
// font engine gets the six resource paths under the two TypeSupport
// folders, PDFHarbor the twenty table fields; a second start calls nothing.
TEST_F(LibrarySetTest, StartCallsEveryLibraryInOrder) {
  ASSERT_EQ(Initialize(tree.LibraryFolder()), 1);
  EXPECT_EQ(jni.outstandingChars, 0);
  EXPECT_EQ(LibrarySet::StartedBits(), 0xFFu);

  using TollanPDFL::testing::TableAddress;
  const std::string user = tree.userFolder() + "/Tollan/TypeSupport/Tyr5/";
  const std::string common = tree.commonFolder() + "/Tollan/TypeSupport/Tyr5/";
  std::string harbor = "PDFHarborStartUp(lookup, {";
  for (const char* name : {"OstraSupport", "Cos", "Core", "PDSysFont", "PDModel", "ASExtra", "PDFEditWrite",
                           "PDFEditRead", "PDFEditPrivate", "PDFLPriv"})
    harbor += Hex(TableAddress(name)) + ", ";
  harbor += "0x80000, 0x60000, 0x50000, 0x40000, 0x60000, 0x60000, 0x60000, 0x60000, 0x50000, 0x50000})";
  const std::vector<std::string> expected = {
      "KuxBrokerStartUp(0, 0, 0, 1)",
      "KuxUtilsStartUp(lookup)",
      "KrmcStartUp(lookup, 0)",
      "ZplgStartUp(lookup, 267331, 0, 0)",
      "WqvrStartUp(lookup)",
      "QwtmStartUp(lookup)",
      "TypewellStartUp(lookup, 8, 0, {1, " + user + "TollanFnt_OSFonts.lst, " + user +
          "TollanFnt_CommonFonts.lst, 0, " + common + "FntNames.db, " + common + "Unicode, 0, " + common + "CMaps, " +
          user + "TollanFnt_CMaps.lst})",
      "PDFLInitFriends(72, 1, lookup, 0)",
      "PDFLInitThreadLocalData(128)",
      "PDFLGetCoreHFT()",
      "PDFLSetPreference(OptimizeForSpeed, 1)",
      harbor,
  };
  EXPECT_EQ(CallsWithoutTables(), expected);

  // The direct OstraSupport request, then one request per table.
  std::vector<std::string> tables;
  for (const std::string& c : standins::Calls())
    if (c.rfind("PDFLGetTable(", 0) == 0) tables.push_back(c);
  const std::vector<std::string> expectedTables = {
      "PDFLGetTable(OstraSupport, 0x60000)", "PDFLGetTable(OstraSupport, 0x80000)",
      "PDFLGetTable(Core, 0x50000)",         "PDFLGetTable(PDFLibrary, 0x60000)",
      "PDFLGetTable(Cos, 0x60000)",          "PDFLGetTable(PDModel, 0x60000)",
      "PDFLGetTable(PDFEditWrite, 0x60000)", "PDFLGetTable(PDFEditRead, 0x60000)",
      "PDFLGetTable(PDSysFont, 0x40000)",    "PDFLGetTable(PagePDEContent, 0x60000)",
      "PDFLGetTable(PDSWrite, 0x60000)",     "PDFLGetTable(PDSRead, 0x60000)",
      "PDFLGetTable(ASExtra, 0x60000)",      "PDFLGetTable(PDMetadata, 0x60000)",
      "PDFLGetTable(PDFLPriv, 0x50000)",     "PDFLGetTable(PDFEditPrivate, 0x50000)",
  };
  EXPECT_EQ(tables, expectedTables);
  EXPECT_TRUE(Win32::testing::TakeDebugOutput().empty());

  standins::ClearCalls();
  BrokerLookup first = LibrarySet::Start();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(LibrarySet::Start(), first);
  EXPECT_TRUE(standins::Calls().empty());
}

// Start-up registers the window class of the importer's dialog controls
// for the whole process, from this library; a class of that name already
// there is left as it was and the start still succeeds.
TEST_F(LibrarySetTest, StartRegistersTheGridControlClass) {
  Win32::testing::ClearWindowClasses();
  ASSERT_EQ(Initialize(tree.LibraryFolder()), 1);
  Win32::WindowClass c;
  ASSERT_TRUE(Win32::GetWindowClassInfo(u"gridcontrol", &c));
  EXPECT_EQ(c.style, Win32::kClassStyleGlobal);
  EXPECT_EQ(c.procedure, &Win32::DefaultWindowProcedure);
  EXPECT_EQ(c.cursor, Win32::kArrowCursor);
  EXPECT_EQ(c.background, Win32::kColorButtonFace + 1);
  EXPECT_EQ(c.classExtraBytes, 0);
  EXPECT_EQ(c.windowExtraBytes, 0);
  EXPECT_EQ(c.icon, 0u);
  EXPECT_TRUE(c.menu.empty());
  std::u16string module;
  ASSERT_TRUE(Win32::GetModulePathOf(reinterpret_cast<const void*>(c.instance), &module));
  EXPECT_NE(module.find(u"libArtImportLink.so"), std::u16string::npos);
  Shutdown();

  Win32::testing::ClearWindowClasses();
  Win32::WindowClass other;
  other.name = u"gridcontrol";
  other.procedure = &Win32::DefaultWindowProcedure;
  other.cursor = 1;
  ASSERT_TRUE(Win32::RegisterWindowClass(other));
  EXPECT_EQ(Initialize(tree.LibraryFolder()), 1);
  ASSERT_TRUE(Win32::GetWindowClassInfo(u"gridcontrol", &c));
  EXPECT_EQ(c.cursor, 1u);
  EXPECT_EQ(c.style, 0u);
  Win32::testing::ClearWindowClasses();
}

// Shut-down stops the layered-image library first, then the others in the
// fixed order, the broker last; the set is then empty.
TEST_F(LibrarySetTest, ShutdownStopsInOrder) {
  ASSERT_EQ(Initialize(tree.LibraryFolder()), 1);
  const int32_t before = GXLTestStartCount();
  ASSERT_TRUE(LibrarySet::StartLayeredImageLibrary());
  EXPECT_EQ(GXLTestStartCount(), before + 1);
  ASSERT_TRUE(LibrarySet::StartLayeredImageLibrary());
  EXPECT_EQ(GXLTestStartCount(), before + 1);

  standins::ClearCalls();
  Shutdown();
  EXPECT_EQ(GXLTestStartCount(), before);
  const std::vector<std::string> expected = {"PDFLTerminate()", "PDFHarborShutDown()", "TypewellShutDown()",
                                             "QwtmShutDown()",  "WqvrShutDown()",      "ZplgShutDown()",
                                             "KrmcShutDown()",  "KuxUtilsShutDown()",  "KuxBrokerShutDown()"};
  EXPECT_EQ(standins::Calls(), expected);
  EXPECT_EQ(LibrarySet::StartedBits(), 0u);
  EXPECT_EQ(BrokerStartCount(), 0);

  // A later start begins again, with the broker counted from the new value.
  standins::ClearCalls();
  ASSERT_EQ(Initialize(tree.LibraryFolder()), 1);
  EXPECT_EQ(standins::Calls().front(), "KuxBrokerStartUp(0, 0, 0, 1)");
}

// Stop calls only what its bits name.
TEST_F(LibrarySetTest, StopCallsOnlyStartedLibraries) {
  SetLibraryFolder(std::u16string(QVT_LIB_DIR, QVT_LIB_DIR + sizeof(QVT_LIB_DIR) - 1));
  LibrarySet::SetStateForTesting(&FakeLookup, kKuxUtilsStarted | kTypewellStarted);
  LibrarySet::Stop();
  const std::vector<std::string> expected = {"TypewellShutDown()", "KuxUtilsShutDown()", "KuxBrokerShutDown()"};
  EXPECT_EQ(standins::Calls(), expected);
}

// A library that answers 0 at its start leaves its bit clear and is not
// stopped; the start still succeeds.
TEST_F(LibrarySetTest, LibraryAnsweringZeroIsNotStarted) {
  const std::string folder = tree.LibraryFolder();
  const struct {
    const char* entry;
    const char* stop;
    uint32_t bit;
  } cases[] = {
      {"KuxUtilsStartUp", "KuxUtilsShutDown()", kKuxUtilsStarted},
      {"KrmcStartUp", "KrmcShutDown()", kKrmcStarted},
      {"ZplgStartUp", "ZplgShutDown()", kZplgStarted},
      {"WqvrStartUp", "WqvrShutDown()", kWqvrStarted},
      {"QwtmStartUp", "QwtmShutDown()", kQwtmStarted},
      {"PDFHarborStartUp", "PDFHarborShutDown()", kPDFHarborStarted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    standins::ClearAnswers();
    standins::SetAnswer(c.entry, 0);
    ASSERT_EQ(Initialize(folder), 1);
    EXPECT_EQ(LibrarySet::StartedBits(), 0xFFu & ~c.bit);
    standins::ClearCalls();
    Shutdown();
    const auto calls = standins::Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), c.stop), 0);
    EXPECT_EQ(calls.back(), "KuxBrokerShutDown()");
  }
}

// A start that fails (the broker or the font engine refusing, a font
// folder too long) stops what it had started and leaves nothing started.
TEST_F(LibrarySetTest, FailedStartLeavesNothingStarted) {
  const std::string folder = tree.LibraryFolder();
  const std::string suffix = "/Tollan/TypeSupport/Tyr5/";
  const std::string longUser = "/" + std::string(1024 - suffix.size() - 1, 'u');
  const struct {
    const char* name;
    const char* answerEntry;  // answers 0, or null
    std::string userFolder;   // empty: the tree's
    std::vector<std::string> stops;
  } cases[] = {
      {"broker refuses", "KuxBrokerStartUp", "", {}},
      {"font engine refuses",
       "TypewellStartUp",
       "",
       {"QwtmShutDown()", "WqvrShutDown()", "ZplgShutDown()", "KrmcShutDown()", "KuxUtilsShutDown()",
        "KuxBrokerShutDown()"}},
      {"per-user folder reaches 1024 units",
       nullptr,
       longUser,
       {"QwtmShutDown()", "WqvrShutDown()", "ZplgShutDown()", "KrmcShutDown()", "KuxUtilsShutDown()",
        "KuxBrokerShutDown()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    standins::ClearAnswers();
    if (c.answerEntry) standins::SetAnswer(c.answerEntry, 0);
    setenv("QVT_LOCAL_APPDATA_DIR", c.userFolder.empty() ? tree.userFolder().c_str() : c.userFolder.c_str(), 1);
    standins::ClearCalls();
    EXPECT_EQ(Initialize(folder), 0);
    EXPECT_EQ(LibrarySet::StartedBits(), 0u);
    std::vector<std::string> stops;
    for (const std::string& call : standins::Calls())
      if (call.find("ShutDown()") != std::string::npos || call == "PDFLTerminate()") stops.push_back(call);
    EXPECT_EQ(stops, c.stops);
  }
  // With room left for the file names the start goes through.
  setenv("QVT_LOCAL_APPDATA_DIR", longUser.substr(0, longUser.size() - 40).c_str(), 1);
  standins::ClearAnswers();
  EXPECT_EQ(Initialize(folder), 1);
}

// The layered-image library starts only inside a running set.
TEST_F(LibrarySetTest, LayeredImageLibraryBeforeAnyStart) {
  const int32_t before = GXLTestStartCount();
  EXPECT_TRUE(LibrarySet::StartLayeredImageLibrary());
  EXPECT_EQ(GXLTestStartCount(), before);
  EXPECT_EQ(LibrarySet::StartedBits(), 0u);
  EXPECT_TRUE(standins::Calls().empty());
}

// A folder that lacks a library makes the start fail as a missing library
// does, and whatever had started is stopped again; a folder that is not
// absolute opens nothing.
class MissingLibraryTest : public LibrarySetTest, public ::testing::WithParamInterface<const char*> {
protected:
  // A library bound by an earlier test of the process would stay bound.
  void SetUp() override {
    LibrarySetTest::SetUp();
    ArtImportLink::testing::ForgetBoundLibraries();
  }
};

TEST_P(MissingLibraryTest, StartFailsAndStopsWhatStarted) {
  const std::string missing = GetParam();
  std::string folder;
  if (missing == "none") {
    folder = tree.root() + "/empty";
    std::filesystem::create_directories(folder);
  } else if (missing == "relative") {
    folder = "lib";
  } else {
    folder = tree.LibraryFolder({missing});
  }
  EXPECT_EQ(Initialize(folder), 0);
  EXPECT_EQ(LibrarySet::StartedBits(), 0u);
  // Every library whose start answered is stopped again.
  std::vector<std::string> started, stopped;
  for (const std::string& call : standins::Calls()) {
    auto at = call.find("StartUp(");
    if (at != std::string::npos) started.push_back(call.substr(0, at));
    at = call.find("ShutDown()");
    if (at != std::string::npos) stopped.push_back(call.substr(0, at));
  }
  std::sort(started.begin(), started.end());
  std::sort(stopped.begin(), stopped.end());
  EXPECT_EQ(started, stopped);
  if (missing == "none" || missing == "relative" || missing == "libKux.so") {
    EXPECT_TRUE(started.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingLibraryTest,
                         ::testing::Values("none", "relative", "libKux.so", "libKuxUtils.so", "libKrmc.so",
                                           "libZplg.so", "libWqvr.so", "libQwtm.so", "libTypewell.so",
                                           "libTollanPDFL.so", "libPDFHarbor.so"),
                         [](const auto& info) {
                           std::string name = info.param;
                           name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return !isalnum(c); }),
                                      name.end());
                           return name;
                         });

}  // namespace
