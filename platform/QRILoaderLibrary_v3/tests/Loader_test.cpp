// The loader half: sessions over the host document, the media files at the
// paths the names object gives, the document against its schema.
#include "QRILoaderLibrary_v3/HostStandIn.h"
#include "QRILoaderLibrary_v3/QRILoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// Answers paths in a folder, numbered, and records what it was asked.
class Names : public QRI::FileNameUtilInterface {
public:
    explicit Names(std::string folder) : folder_(std::move(folder)) {}
    const SharedWString& GenerateUniquePath(const SharedWString& name, const SharedWString& root) override
    {
        asked.push_back(QRI::ToUtf8(name.str()) + "|" + QRI::ToUtf8(root.str()));
        answer_ = SharedWString(QRI::ToUtf16(folder_ + "/media" + std::to_string(asked.size()) + ".png"));
        return answer_;
    }
    std::vector<std::string> asked;

private:
    std::string folder_;
    SharedWString answer_;
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qriloader-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        loader = GetQRI2XMLv3Interface(nullptr);
        ASSERT_NE(loader, nullptr);
    }
    void TearDown() override
    {
        QRI2XMLv3Terminate();
        fs::remove_all(folder);
    }

    // A bitmap of the host document as an importer leaves it.
    QRI::Handle Bitmap(const std::u16string& name, int w, int h, uint8_t seed)
    {
        QRI::HostStandIn* host = QRI::loader::testing::Host();
        QRI::Handle id = host->Make(QRI::ObjectKind::Bitmap);
        QRI::HostObjectRecord* b = host->Object(id);
        b->name = name;
        b->width = w;
        b->height = h;
        b->pixels.resize(size_t(w) * h * 4);
        for (size_t i = 0; i < b->pixels.size(); ++i)
            b->pixels[i] = uint8_t(seed + i * 7);
        return id;
    }

    std::string folder;
    QRI::QRILoaderInterface* loader = nullptr;
};

// Every bitmap of the session goes to the path the names object answers,
// as a PNG that decodes to its pixels; the document names those paths and
// is valid against the schema; clearing forgets the media.
TEST_F(LoaderTest, SessionWritesMediaAndDocument)
{
    EXPECT_NE(loader->HostModules(), nullptr);
    loader->OpenSession(0);
    loader->SetOptions({1, 2, 3});
    loader->SetImportParameter(9);
    EXPECT_EQ(QRI::loader::testing::LastOptions(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(QRI::loader::testing::LastImportParameter(), 9);
    QRI::Handle first = Bitmap(u"Back <1>", 3, 2, 10);
    Bitmap(u"Front", 2, 2, 99);
    setAssetRootFolder_v3(u"/assets");
    Names names(folder);
    EXPECT_EQ(writeAllMedia_v3(&names), 0);
    EXPECT_EQ(names.asked, (std::vector<std::string>{"Back <1>|/assets", "Front|/assets"}));

    // The first PNG decodes to the bitmap's pixels (RGBA from BGRA).
    const QRI::HostObjectRecord* b = QRI::loader::testing::Host()->Find(first);
    std::string rgba = RunCommand("/usr/bin/convert '" + folder + "/media1.png' -depth 8 rgba:-");
    ASSERT_EQ(rgba.size(), 3u * 2 * 4);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(uint8_t(rgba[i * 4 + 0]), b->pixels[i * 4 + 2]);
        EXPECT_EQ(uint8_t(rgba[i * 4 + 1]), b->pixels[i * 4 + 1]);
        EXPECT_EQ(uint8_t(rgba[i * 4 + 2]), b->pixels[i * 4 + 0]);
        EXPECT_EQ(uint8_t(rgba[i * 4 + 3]), b->pixels[i * 4 + 3]);
    }

    std::ostringstream document;
    loader->WriteDocument(document);
    const std::string xml = document.str();
    EXPECT_NE(xml.find("media=\"" + folder + "/media1.png\""), std::string::npos);
    EXPECT_NE(xml.find("name=\"Back &lt;1&gt;\""), std::string::npos);
    const std::string file = folder + "/doc.xml";
    std::ofstream(file) << xml;
    EXPECT_EQ(std::system(("xmllint --noout --relaxng '" QRI_DOCUMENT_SCHEMA "' '" + file + "' 2>/dev/null").c_str()),
              0);
    EXPECT_EQ(loader->GetText(), "2 bitmaps, 0 layers, 2 media files");

    EXPECT_EQ(clearAllMedia_v3(), 0);
    EXPECT_EQ(loader->GetText(), "0 bitmaps, 0 layers, 0 media files");
    loader->CloseSession();
    EXPECT_FALSE(QRI::loader::testing::SessionOpen());
}

// A session sees only what was made since it opened; a path that is not
// absolute is not written and the answer says so.
TEST_F(LoaderTest, SessionsAndRefusedPaths)
{
    loader->OpenSession(0);
    Bitmap(u"Old", 1, 1, 0);
    loader->CloseSession();
    loader->OpenSession(0);
    EXPECT_EQ(QRI::loader::testing::SessionsOpened(), 2);
    Bitmap(u"New", 1, 1, 0);
    struct Relative : QRI::FileNameUtilInterface {
        const SharedWString& GenerateUniquePath(const SharedWString&, const SharedWString&) override { return path; }
        SharedWString path{u"media.png"};
    } relative;
    EXPECT_NE(writeAllMedia_v3(&relative), 0);
    EXPECT_FALSE(fs::exists("media.png"));
    EXPECT_EQ(loader->GetText(), "1 bitmaps, 0 layers, 0 media files");
    EXPECT_NE(writeAllMedia_v3(nullptr), 0);
}

} // namespace
