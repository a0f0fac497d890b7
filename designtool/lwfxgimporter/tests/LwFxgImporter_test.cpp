// LwFxgImporter over the vector-illustration library stand-in: start-up,
// recognition, document size, the settings sequence, the save's results
// and warnings, the suite scope, and cleanup on every path.
#include "lwfxgimporter/LwError.h"
#include "lwfxgimporter/LwFxgPlugInInterface.h"

#include "Kux/Kux.h"
#include "LWLib/LWLTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using LWLib::testing::Setting;

SharedWString W(const std::string& text) {
  std::u16string units(text.begin(), text.end());
  return SharedWString(units);
}

class LwFxgImporterTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lwfxg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    LWLib::testing::ResetHooks();
    importer = LWFXGGetImporterInterface(reinterpret_cast<LwFxgLookupProc>(Kux::Start()));
    ASSERT_NE(importer, nullptr);
  }
  void TearDown() override {
    LWFXGTerminate();
    LWLib::testing::ResetHooks();
    EXPECT_EQ(LWLib::testing::LiveObjects(), 0);
    EXPECT_EQ(LWLib::testing::HeldSuites(), 0);
    fs::remove_all(folder);
  }

  std::string Document(const std::string& name, const std::string& body) {
    std::string path = folder + "/" + name;
    std::ofstream(path) << body;
    return path;
  }
  std::string Plain() {
    return Document("plain.lw",
                    "LWDOC 1\nartboard 612.9 792.4\nrect 10 20 100 50 fill #FF0000 stroke #000000\n"
                    "ellipse 200 200 80 40 fill #00FF00 stroke #0000FF\n");
  }
  std::string TwoWarnings() {
    return Document("warn.lw",
                    "LWDOC 1\nartboard 100 100\nmesh a\nrect 0 0 10 10 fill #123456 stroke #654321\n"
                    "blend b\n");
  }

  std::string folder;
  LwFxgPlugInInterface* importer = nullptr;
};

// The one importer keeps the callback of the first call.
TEST_F(LwFxgImporterTest, SingletonKeepsFirstCallback) {
  LWFXGTerminate();
  LwFxgPlugInInterface* first = LWFXGGetImporterInterface(nullptr);
  EXPECT_EQ(LWFXGGetImporterInterface(reinterpret_cast<LwFxgLookupProc>(Kux::Start())), first);
  EXPECT_FALSE(first->Initialize(W(folder)));
  LWFXGTerminate();
  importer = LWFXGGetImporterInterface(reinterpret_cast<LwFxgLookupProc>(Kux::Start()));
  EXPECT_TRUE(importer->Initialize(W(folder)));
}

// A second Initialize starts nothing; the library gets the client name and
// the plug-in folder; Terminate stops it once.
TEST_F(LwFxgImporterTest, InitializeStartsLibraryOnce) {
  const size_t before = LWLib::testing::Initializations().size();
  ASSERT_TRUE(importer->Initialize(W(folder)));
  ASSERT_TRUE(importer->Initialize(W(folder)));
  const auto calls = LWLib::testing::Initializations();
  ASSERT_EQ(calls.size(), before + 1);
  EXPECT_EQ(calls.back(), (std::pair<std::string, std::string>("Sketchwell", folder)));
  const int terminations = LWLib::testing::TerminateCount();
  importer->Terminate();
  importer->Terminate();
  EXPECT_EQ(LWLib::testing::TerminateCount(), terminations + 1);
}

// A library that does not start leaves the importer not started.
TEST_F(LwFxgImporterTest, InitializeFailsWhenLibraryRefuses) {
  LWLib::testing::FailInitialize(true);
  EXPECT_FALSE(importer->Initialize(W(folder)));
  LWLib::testing::FailInitialize(false);
  EXPECT_TRUE(importer->Initialize(W(folder)));
}

// Before Initialize there is no basic suite: 'PARM'.
TEST_F(LwFxgImporterTest, OperationBeforeInitializeRaisesParm) {
  try {
    importer->CanImport(W(Plain()));
    FAIL() << "no error";
  } catch (const lw::Error& e) {
    EXPECT_EQ(e.code(), lw::kErrParameter);
  }
}

// A suite that cannot be acquired releases those acquired before it and
// raises 'S!Fd'; the next operation tries again.
TEST_F(LwFxgImporterTest, SuiteFailureReleasesAcquiredSuites) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  for (const char* suite : {"LW File Path Suite", "LW Document Suite", "HB Blocks Suite"}) {
    SCOPED_TRACE(suite);
    LWLib::testing::FailSuite(suite);
    try {
      importer->CanImport(W(Plain()));
      ADD_FAILURE() << "no error";
    } catch (const lw::Error& e) {
      EXPECT_EQ(e.code(), lw::kErrSuiteNotFound);
    }
    EXPECT_EQ(LWLib::testing::HeldSuites(), 0);
  }
  LWLib::testing::FailSuite("");
  EXPECT_TRUE(importer->CanImport(W(Plain())));
}

// A file of another kind is refused without being opened.
TEST_F(LwFxgImporterTest, OtherFileIsRefused) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  const std::string other = Document("other.lw", "%!PS\n");
  const size_t opened = LWLib::testing::OpenedDocuments().size();
  EXPECT_FALSE(importer->CanImport(W(other)));
  int32_t w = -1, h = -1, v = -1;
  EXPECT_EQ(importer->GetDocumentInfo(W(other), &w, &h, &v), kLwFxgNotADocument);
  EXPECT_EQ(w, -1);
  LwFxgWarnings* warnings = nullptr;
  EXPECT_EQ(importer->Import(W(other), W(folder + "/out.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings), kLwFxgNotADocument);
  EXPECT_EQ(LWLib::testing::OpenedDocuments().size(), opened);
  EXPECT_FALSE(fs::exists(folder + "/out.fxg"));
  // A document with the signature but damaged content cannot be opened.
  const std::string damaged = Document("damaged.lw", "LWDOC 1\nrect 1 2\n");
  EXPECT_EQ(importer->GetDocumentInfo(W(damaged), &w, &h, &v), kLwFxgCannotOpen);
  EXPECT_EQ(importer->Import(W(damaged), W(folder + "/out.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings), kLwFxgCannotOpen);
}

// The size is truncated toward zero.
TEST_F(LwFxgImporterTest, DocumentInfoTruncatesSize) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  int32_t w = 0, h = 0, v = 0;
  EXPECT_EQ(importer->GetDocumentInfo(W(Plain()), &w, &h, &v), kLwFxgSuccess);
  EXPECT_EQ(w, 612);
  EXPECT_EQ(h, 792);
  EXPECT_EQ(v, 1);
}

// With options[0] set only the fixed settings and options[6]'s are applied.
TEST_F(LwFxgImporterTest, FixedSettingsOnly) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  LwFxgWarnings* warnings = nullptr;
  ASSERT_EQ(importer->Import(W(Plain()), W(folder + "/a.fxg"), {1, 3, 3, 3, 3, 3, 1}, &warnings), kLwFxgSuccess);
  const std::vector<Setting> expected = {{3, 2, 0},   {5, 1, 0},  {13, 1, 0}, {15, 0, 0},
                                         {17, 72, 0}, {19, 1, 0}, {21, 1, 0}};
  EXPECT_EQ(LWLib::testing::LastSettings(), expected);
  EXPECT_EQ(warnings, nullptr);
}

// Each row of the option mapping passes its value at its place.
TEST_F(LwFxgImporterTest, OptionMapping) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  const struct {
    size_t element;
    int position;
    int32_t expected[5];  // for 0, 1, 2, 3 and 9
  } rows[] = {
      {1, 9, {3, 1, 2, 3, 3}},
      {2, 7, {4, 3, 1, 2, 4}},
      {3, 11, {4, 3, 4, 4, 4}},
      {4, 25, {4, 1, 5, 5, 5}},
  };
  const int32_t values[] = {0, 1, 2, 3, 9};
  for (const auto& row : rows) {
    for (int i = 0; i < 5; ++i) {
      std::vector<int32_t> options = {0, 0, 0, 0, 0, 0, 0};
      options[row.element] = values[i];
      LwFxgWarnings* warnings = nullptr;
      ASSERT_EQ(importer->Import(W(Plain()), W(folder + "/m.fxg"), options, &warnings), kLwFxgSuccess);
      const auto settings = LWLib::testing::LastSettings();
      // Order: 3, 5, then 7, 9, 11, 25, then 13 (options[6] 0 gives 0).
      ASSERT_EQ(settings.size(), 11u);
      EXPECT_EQ(settings[2].position, 7);
      EXPECT_EQ(settings[5].position, 25);
      EXPECT_EQ(settings[6], (Setting{13, 0, 0}));
      auto it =
          std::find_if(settings.begin(), settings.end(), [&](const Setting& s) { return s.position == row.position; });
      ASSERT_NE(it, settings.end());
      EXPECT_EQ(it->a, row.expected[i]) << "element " << row.element << " value " << values[i];
    }
  }
}

// The save's answers: 'STOP' gives 1 with the warnings in order, another
// code 2; a refused setting gives 6 and saves nothing.
TEST_F(LwFxgImporterTest, SaveResultsAndWarnings) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  LWLib::testing::SetSaveResult(0x53544F50);
  LwFxgWarnings* warnings = nullptr;
  EXPECT_EQ(importer->Import(W(TwoWarnings()), W(folder + "/w.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings),
            kLwFxgCancelled);
  ASSERT_NE(warnings, nullptr);
  ASSERT_EQ(warnings->size(), 2u);
  EXPECT_NE(warnings->front().str().find(u"mesh"), std::u16string::npos);
  EXPECT_NE(warnings->back().str().find(u"blend"), std::u16string::npos);
  EXPECT_EQ(importer->FreeWarnings(warnings), 0);
  EXPECT_EQ(importer->FreeWarnings(nullptr), 0);

  LWLib::testing::SetSaveResult(0x46494C45);
  warnings = nullptr;
  EXPECT_EQ(importer->Import(W(Plain()), W(folder + "/x.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings), kLwFxgSaveFailed);
  EXPECT_EQ(warnings, nullptr);
  LWLib::testing::SetSaveResult(0);

  LWLib::testing::FailCall("LW FXG File Format Suite", 11, 0x4241440A);
  EXPECT_EQ(importer->Import(W(Plain()), W(folder + "/y.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings), kLwFxgSettingFailed);
  EXPECT_FALSE(fs::exists(folder + "/y.fxg"));
  LWLib::testing::FailCall("LW FXG File Format Suite", 11, 0);

  LWLib::testing::FailCall("LW FXG File Format Suite", 0, 0x4241440A);
  EXPECT_EQ(importer->Import(W(Plain()), W(folder + "/z.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings), kLwFxgNoSettings);
  LWLib::testing::FailCall("LW FXG File Format Suite", 0, 0);

  // A warning that cannot be read ends the reading with 7; none was read.
  LWLib::testing::FailCall("LW FXG File Format Suite", 28, 0x4241440A);
  EXPECT_EQ(importer->Import(W(TwoWarnings()), W(folder + "/v.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings),
            kLwFxgWarningUnreadable);
  ASSERT_NE(warnings, nullptr);
  EXPECT_TRUE(warnings->empty());
  importer->FreeWarnings(warnings);
  LWLib::testing::FailCall("LW FXG File Format Suite", 28, 0);

  // A path that cannot be made leaves as the library's error.
  LWLib::testing::FailCall("LW File Path Suite", 15, 0x4241440A);
  try {
    importer->Import(W(Plain()), W(folder + "/u.fxg"), {0, 0, 0, 0, 0, 0, 0}, &warnings);
    ADD_FAILURE() << "no error";
  } catch (const lw::Error& e) {
    EXPECT_EQ(e.code(), 0x4241440A);
  }
}

// The FXG file is well formed, one element per shape.
TEST_F(LwFxgImporterTest, FxgFileIsWellFormed) {
  ASSERT_TRUE(importer->Initialize(W(folder)));
  LwFxgWarnings* warnings = nullptr;
  const std::string out = folder + "/plain.fxg";
  ASSERT_EQ(importer->Import(W(Plain()), W(out), {0, 1, 1, 1, 1, 0, 0}, &warnings), kLwFxgSuccess);
  EXPECT_EQ(std::system(("xmllint --noout '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  const std::string fxg = text.str();
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = fxg.find(what); at != std::string::npos; at = fxg.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<Rect "), 1u);
  EXPECT_EQ(count("<Ellipse "), 1u);
  EXPECT_NE(fxg.find("viewWidth=\"612.9\""), std::string::npos);
}

// Terminate with nothing made does nothing, twice.
TEST(LwFxgTerminate, WithNothingMade) {
  LWFXGTerminate();
  LWFXGTerminate();
  SUCCEED();
}

// Strings share their buffer; a negative count copies; the one empty
// representation is never freed.
TEST(SharedWString, SharingAndEmpty) {
  SharedWString a(u"abc");
  SharedWString b = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(a.RefCount(), 2);
  SharedWString c(u"xyz");
  c.MakeUnshareable();
  SharedWString d = c;
  EXPECT_NE(c.c_str(), d.c_str());
  EXPECT_EQ(d.str(), u"xyz");
  SharedWString e1, e2(u""), e3(std::u16string_view{});
  EXPECT_EQ(e1.c_str(), e2.c_str());
  EXPECT_EQ(e1.c_str(), e3.c_str());
  EXPECT_EQ(e1.c_str()[0], u'\0');
  e1 = a;
  e1 = SharedWString();
  EXPECT_EQ(a.RefCount(), 2);
  const std::u16string withNul{u'a', 0, u'b'};
  EXPECT_EQ(SharedWString(withNul).length(), 3u);
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses the counts of the shared strings above
}

}  // namespace
