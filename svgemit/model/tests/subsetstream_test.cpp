#include "svgmodel/SubsetStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder through the local application-data
// variable.
class SubsetStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("svgmodel-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    setenv("QVT_LOCAL_APPDATA_DIR", (dir_ / "LocalAppData").c_str(), 1);
    ForgetOpenedFiles();
  }
  void TearDown() override {
    SubsetStreamTesting::SetTickCount(0);
    SubsetStreamTesting::FailResize(false);
    ForgetOpenedFiles();
    unsetenv("QVT_LOCAL_APPDATA_DIR");
    fs::remove_all(dir_);
  }
  static std::string Name(uint32_t ticks, unsigned attempt) {
    char text[64];
    snprintf(text, sizeof text, "svg~%lx~%lx~%x.tmp", static_cast<unsigned long>(getpid()),
             static_cast<unsigned long>(ticks), attempt);
    return text;
  }
  fs::path dir_;
};

// Memory streams: seeking within the capacity, growth by count + 512, one
// read of what lies after the position, data kept by Close.
TEST_F(SubsetStreamTest, MemoryStream) {
  SubsetStream s;
  ASSERT_EQ(s.Open("w+b"), &s);
  EXPECT_EQ(s.capacity, 512u);
  EXPECT_EQ(s.Seek(512), 0);
  EXPECT_EQ(s.Seek(513), 1);
  EXPECT_EQ(s.Tell(), 512);
  s.Seek(0);
  std::string data(600, 'd');
  EXPECT_EQ(s.Write(600, data.data()), 600u);
  EXPECT_EQ(s.capacity, 1624u);
  EXPECT_EQ(s.end, 600u);
  std::string more(100, 'e');
  s.Write(100, more.data());
  EXPECT_EQ(s.Seek(100), 0);
  char* p = nullptr;
  EXPECT_EQ(s.Read(&p), 600u);
  EXPECT_EQ(std::string(p, 5), "ddddd");
  EXPECT_EQ(s.Read(&p), 0u);
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.end, 700u);  // kept
  // A failed resize leaves the stream with its old data.
  SubsetStreamTesting::FailResize(true);
  std::string big(2000, 'x');
  s.Seek(0);
  EXPECT_EQ(s.Write(2000, big.data()), 0u);
  EXPECT_EQ(s.end, 700u);
  SubsetStreamTesting::FailResize(false);
  s.Dispose();
  EXPECT_FALSE(s.Usable());
}

// Temporary files: the name, the scratch folder made 0700, the file 0600,
// and the list of opened files.
TEST_F(SubsetStreamTest, TemporaryFileNameAndList) {
  SubsetStreamTesting::SetTickCount(0xABC123);
  SubsetStream s;
  ASSERT_EQ(s.OpenTemporary("svg", "tmp", true), &s);
  fs::path expected = dir_ / "LocalAppData" / Name(0xABC123, 0);
  EXPECT_EQ(std::string(s.name), expected.string());
  struct stat st {};
  ASSERT_EQ(stat(s.name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "LocalAppData").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(s.Write(5, "hello"), 5u);
  EXPECT_EQ(s.Close(), 0);
  // Reopened by name: listed twice; one delete removes both entries.
  ASSERT_EQ(s.Open("r+b"), &s);
  char* p = nullptr;
  EXPECT_EQ(s.Read(&p), 5u);
  std::vector<std::string> files;
  EXPECT_EQ(CollectOpenedFiles(&files), 2);
  EXPECT_EQ(files[0], expected.string());
  EXPECT_EQ(s.CloseAndDelete(), 0);
  EXPECT_FALSE(fs::exists(expected));
  EXPECT_EQ(CollectOpenedFiles(nullptr), 0);
  // A second stream in the same tick takes the next attempt.
  SubsetStream a, b;
  ASSERT_TRUE(a.OpenTemporary("svg", ".tmp", true));
  ASSERT_TRUE(b.OpenTemporary("svg", nullptr, true));
  EXPECT_EQ(fs::path(b.name).filename().string(), Name(0xABC123, 1));
  ForgetOpenedFiles();
  EXPECT_EQ(CollectOpenedFiles(nullptr), 0);
  EXPECT_TRUE(fs::exists(b.name));  // forgotten, not deleted
}

// A symbolic link planted at the name of attempt 0 is not followed: its
// target stays untouched and the stream takes attempt 1.
TEST_F(SubsetStreamTest, PlantedLinkIsNotFollowed) {
  SubsetStreamTesting::SetTickCount(0x77);
  fs::create_directories(dir_ / "LocalAppData");
  fs::path target = dir_ / "target.txt";
  std::ofstream(target) << "keep";
  fs::create_symlink(target, dir_ / "LocalAppData" / Name(0x77, 0));
  SubsetStream s;
  ASSERT_EQ(s.OpenTemporary("svg", "tmp", true), &s);
  EXPECT_EQ(fs::path(s.name).filename().string(), Name(0x77, 1));
  s.Write(3, "bad");
  s.Close();
  std::stringstream content;
  content << std::ifstream(target).rdbuf();
  EXPECT_EQ(content.str(), "keep");
  EXPECT_TRUE(fs::is_symlink(dir_ / "LocalAppData" / Name(0x77, 0)));
  struct stat st {};
  ASSERT_EQ(stat(s.name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without a usable application-data folder the temporary folder serves.
TEST_F(SubsetStreamTest, ScratchFolderFallbacks) {
  std::string folder;
  ASSERT_TRUE(GetScratchFolder(&folder));
  EXPECT_EQ(folder, (dir_ / "LocalAppData").string() + "/");
  fs::create_directories(dir_ / "tmp");
  // A plain file where the folder should be.
  std::ofstream(dir_ / "notadir") << "x";
  setenv("QVT_LOCAL_APPDATA_DIR", (dir_ / "notadir").c_str(), 1);
  const char* oldTmp = getenv("TMPDIR");
  std::string saved = oldTmp ? oldTmp : "";
  setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  ASSERT_TRUE(GetScratchFolder(&folder));
  EXPECT_EQ(folder, (dir_ / "tmp").string() + "/");
  if (oldTmp)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
