// The importer registry and the importers, from C++: the extension rule,
// the module paths, the result mappings, strings between the libraries,
// and the loader session around the layered-image dialog.
#include "FakeJni.h"
#include "Importers.h"
#include "LibrarySet.h"
#include "OutsideLibraries.h"
#include "StandInFolder.h"

#include "Kux/StandInCalls.h"
#include "LWLib/LWLTesting.h"
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "QRILoaderLibrary_v3/QRILoader.h"
#include "State.h"

#include <dlfcn.h>
#include "TollanGXL/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" void Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(JNIEnv*, jclass);

namespace {

using namespace ArtImportLink;
namespace fs = std::filesystem;

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A locale names one folder, or no importer is found.
TEST(ImporterRegistry, LocaleMustBeAPlainName) {
  const struct {
    std::u16string locale;
    bool plain;
  } cases[] = {
      {u"en_US", true}, {u"ja_JP", true}, {u"x", true},
      {u"", false},     {u".", false},    {u"..", false},
      {u"a/b", false},  {u"a\\b", false}, {std::u16string(u"a\0b", 3), false},
      {u"...", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainLocale(c.locale), c.plain);
}

// Module paths need an absolute folder; '/' joins the parts.
TEST(ImporterRegistry, ModulePaths) {
  ArtworkImporterRegistry registry;
  LocaleText() = u"en_US";
  EXPECT_EQ(registry.QRIModulePath(), u"");
  EXPECT_EQ(registry.LWFXGModulePath(), u"");
  registry.SetFolder(SharedWString(u"lib"));
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses the count of the folder string made above
  EXPECT_EQ(registry.QRIModulePath(), u"");
  EXPECT_EQ(registry.LWFXGModulePath(), u"");
  registry.SetFolder(SharedWString(u"/opt/tool"));
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses the count of the folder string made above
  EXPECT_EQ(registry.QRIModulePath(), u"/opt/tool/PixmoorReader/en_US/PixmoorReader.dll");
  EXPECT_EQ(registry.LWFXGModulePath(), u"/opt/tool/LwFxgImporter.dll");
  registry.SetFolder(SharedWString(u"/opt/tool/"));
  // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses the count of the folder string made above
  EXPECT_EQ(registry.LWFXGModulePath(), u"/opt/tool/LwFxgImporter.dll");
  LocaleText() = u"..";
  EXPECT_EQ(registry.QRIModulePath(), u"");
  LocaleText() = u"en_US";
}

// The two importers' answers as the natives pass them on.
TEST(ImporterRegistry, ResultMappings) {
  const int32_t in[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 99};
  const int32_t lwfxg[] = {0, 1, 2, 3, 8, 9, 4, 10, 10, 10};
  const int32_t qri[] = {0, 1, 2, 3, 10, 10, 10, 10, 10, 10};
  for (size_t i = 0; i < std::size(in); ++i) {
    EXPECT_EQ(ArtworkImporterLWFXG::MapResult(in[i]), lwfxg[i]) << in[i];
    EXPECT_EQ(ArtworkImporterQRIv3::MapResult(in[i]), qri[i]) << in[i];
  }
}

class ShippedFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::u16string folder = U(ARTIMPORTLINK_TEST_FOLDER);
    SetLibraryFolder(folder);
    Registry().SetFolder(SharedWString(folder));
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): the analyzer loses the count of the folder string made above
    LocaleText() = u"en_US";
    ASSERT_NE(LibrarySet::Start(), nullptr);
  }
  void TearDown() override {
    // The layered-image importer keeps its broker glue until its host ends
    // the library, as a host does before it exits.
    const std::string importer = std::string(ARTIMPORTLINK_TEST_FOLDER) + "/PixmoorReader/en_US/PixmoorReader.dll";
    if (void* library = dlopen(importer.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      if (auto end = reinterpret_cast<void (*)()>(dlsym(library, "QRIShutdownLibrary"))) end();
      dlclose(library);
    }
    Java_tollanware_arboide_nativelibs_ArtImportLink_ShutdownImpl(jni.env(), nullptr);
  }

  ArtImportLinkTest::TestTree tree;
  ArtImportLinkTest::FakeJni jni;
};

// The extension is compared whole and with case.
TEST_F(ShippedFolderTest, ExtensionRule) {
  EXPECT_EQ(Registry().ImporterForExtension(SharedWString(u"PSD")), nullptr);
  EXPECT_EQ(Registry().ImporterForExtension(SharedWString(u"psd ")), nullptr);
  EXPECT_EQ(Registry().ImporterForExtension(SharedWString(u"png")), nullptr);
  ArtworkImporter* lw = Registry().ImporterForExtension(SharedWString(u"lw"));
  ASSERT_NE(lw, nullptr);
  EXPECT_EQ(Registry().ImporterForExtension(SharedWString(u"lw")), lw);
  // The first layered-image request starts the layered-image library once.
  const int32_t before = GXLTestStartCount();
  EXPECT_NE(Registry().ImporterForExtension(SharedWString(u"psd")), nullptr);
  EXPECT_EQ(GXLTestStartCount(), before + 1);
  EXPECT_NE(Registry().ImporterForExtension(SharedWString(u"psd")), nullptr);
  EXPECT_EQ(GXLTestStartCount(), before + 1);
  EXPECT_TRUE(LibrarySet::StartedBits() & kLayeredImageStarted);
}

// Warnings made by LwFxgImporter are copied here and freed there; the
// strings handed to it are this library's.
TEST_F(ShippedFolderTest, WarningsCrossTheLibraries) {
  ArtworkImporter* lw = Registry().ImporterForExtension(SharedWString(u"lw"));
  ASSERT_NE(lw, nullptr);
  const std::string doc = tree.root() + "/w.lw";
  std::ofstream(doc) << "LWDOC 1\nartboard 5 5\nsymbol s\nenvelope e\n";
  std::list<SharedWString> warnings;
  EXPECT_EQ(lw->ImportLWFile(SharedWString(U(doc)), SharedWString(U(tree.root() + "/w.fxg")), {0, 0, 0, 0, 0, 0, 0},
                             warnings),
            0);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings.front().str().find(u"symbol"), std::u16string::npos);
  EXPECT_EQ(warnings.front().RefCount(), 1);
  EXPECT_EQ(LWLib::testing::LiveObjects(), 0);
  OptionList info = {9, 0, 0, 0};
  EXPECT_EQ(lw->GetDocumentInfo(SharedWString(U(doc)), info), 0);
  EXPECT_EQ(info, (OptionList{9, 5, 5, 1}));
}

// A cancelled dialog closes the loader session and the next import opens a
// new one; an accepted dialog keeps it for the import, which runs the
// prepared import without asking again.
TEST_F(ShippedFolderTest, DialogAndSession) {
  const std::string psd = tree.root() + "/two.psd";
  const std::string command =
      "/usr/bin/convert '(' -size 6x4 xc:red -repage 16x12+1+1 -set label A ')' "
      "'(' -size 5x5 xc:blue -repage 16x12+8+5 -set label B ')' "
      "'(' -clone 0--1 -background none -flatten ')' -insert 0 -depth 8 -compress RLE '" +
      psd + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto* qri = dynamic_cast<ArtworkImporterQRI*>(Registry().ImporterForExtension(SharedWString(u"psd")));
  ASSERT_NE(qri, nullptr);
  QRI::HostStandIn* host = QRI::loader::testing::Host();
  ASSERT_NE(host, nullptr);
  host->ImportInfo().showDialog = true;
  int dialogs = 0;
  int32_t button = 2;  // Cancel
  host->SetDialogRunner([&](QRI::QRIDialogModel*) {
    ++dialogs;
    return button;
  });
  const SharedWString path(U(psd));
  const int sessions = QRI::loader::testing::SessionsOpened();
  EXPECT_EQ(qri->DisplayDialog(path, {4, 5}, 3), 1);
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(qri->SessionOpen());
  EXPECT_FALSE(QRI::loader::testing::SessionOpen());
  EXPECT_EQ(QRI::loader::testing::LastOptions(), (std::vector<int32_t>{4, 5}));
  EXPECT_EQ(QRI::loader::testing::LastImportParameter(), 3);

  button = 1036;  // the dialog's OK button
  EXPECT_EQ(qri->DisplayDialog(path, {}, 0), 0);
  EXPECT_EQ(dialogs, 2);
  EXPECT_TRUE(qri->SessionOpen());
  std::ostringstream out;
  std::string text;
  EXPECT_EQ(qri->ImportArtworkFile(jni.env(), path, reinterpret_cast<jobject>(&jni), out, text, {}, 0), 0);
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(QRI::loader::testing::SessionsOpened(), sessions + 2);
  EXPECT_FALSE(qri->SessionOpen());
  EXPECT_NE(out.str().find("<bitmap "), std::string::npos);
  EXPECT_EQ(text.rfind("2 bitmaps", 0), 0u) << text;

  // Without a dialog pending the import opens its own session.
  host->ImportInfo().showDialog = false;
  std::ostringstream again;
  EXPECT_EQ(qri->ImportArtworkFile(jni.env(), path, reinterpret_cast<jobject>(&jni), again, text, {}, 0), 0);
  EXPECT_EQ(QRI::loader::testing::SessionsOpened(), sessions + 3);
  EXPECT_EQ(qri->ImportArtworkFile(jni.env(), SharedWString(), reinterpret_cast<jobject>(&jni), again, text, {}, 0), 4);
  EXPECT_EQ(qri->ImportArtworkFile(jni.env(), path, nullptr, again, text, {}, 0), 4);
}

}  // namespace
