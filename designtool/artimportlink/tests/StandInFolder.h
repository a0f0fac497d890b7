// A private temporary tree for one test: the shell folders, the font
// folder, and library folders holding links to some of the build's
// stand-ins.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace ArtImportLinkTest {

// The stand-in files a start opens.
const std::vector<std::string>& StandInFiles();

class TestTree {
public:
  TestTree();
  ~TestTree();
  TestTree(const TestTree&) = delete;
  TestTree& operator=(const TestTree&) = delete;

  const std::string& root() const { return mRoot; }
  std::string commonFolder() const { return mRoot + "/Common"; }
  std::string userFolder() const { return mRoot + "/Local"; }
  // A folder of links to every stand-in file but the ones left out.
  std::string LibraryFolder(std::initializer_list<std::string> leftOut = {});

private:
  std::string mRoot;
  int mFolders = 0;
};

}  // namespace ArtImportLinkTest
