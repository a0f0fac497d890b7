/*
 * Makes a temporary folder tree for a test and points the QVT environment variables at it, so code
 * that reads them works inside the tree. Library folders are added on request as symlinks into the
 * build's library directory, and destruction removes the tree.
 */
#include "StandInFolder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace ArtImportLinkTest {

const std::vector<std::string>& StandInFiles() {
  static const std::vector<std::string> files = {
      "libKux.so",  "libKuxUtils.so", "libKrmc.so",       "libZplg.so",      "libWqvr.so",
      "libQwtm.so", "libTypewell.so", "libTollanPDFL.so", "libPDFHarbor.so", "libTollanGXL.so"};
  return files;
}

TestTree::TestTree() {
  std::string pattern = (fs::temp_directory_path() / "artimportlink-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  mRoot = pattern;
  setenv("QVT_HOME", mRoot.c_str(), 1);
  setenv("QVT_COMMON_FILES_DIR", commonFolder().c_str(), 1);
  setenv("QVT_LOCAL_APPDATA_DIR", userFolder().c_str(), 1);
  setenv("QVT_FONT_DIRS", TYPEWELL_FIXTURES, 1);
}

TestTree::~TestTree() {
  std::error_code ec;
  fs::remove_all(mRoot, ec);
}

std::string TestTree::LibraryFolder(std::initializer_list<std::string> leftOut) {
  // The counter rises before use: the first call makes lib1, the next lib2.
  std::string folder = mRoot + "/lib" + std::to_string(++mFolders);
  fs::create_directories(folder);
  for (const std::string& file : StandInFiles()) {
    if (std::find(leftOut.begin(), leftOut.end(), file) != leftOut.end()) continue;
    fs::create_symlink(std::string(QVT_LIB_DIR) + "/" + file, folder + "/" + file);
  }
  return folder;
}

}  // namespace ArtImportLinkTest
