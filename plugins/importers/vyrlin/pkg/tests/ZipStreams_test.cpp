#include <gtest/gtest.h>

#include "PkgTestSupport.h"

namespace {

using namespace pkgtest;
using Buf = pkg::zip::ZipPkgStreamBuf<pkg::Ctx>;

struct BufAccess : Buf {
    using Buf::overflow;
};

// A package with its own temporary folder, so the temporary files a
// stream makes can be counted.
struct Fixture {
    TempDir dir;
    TempDir temps;
    pkg::BasePkgFileSystem<pkg::Ctx> fs{temps.Path()};
    pkg::PackagePtr Open(const std::string& name, int32_t mode = pkg::kModeIn)
    {
        return pkg::GetZipPackageFactory()->OpenPackage(dir.File(name), mode, &fs, nullptr, nullptr);
    }
};

// A stored entry is read, sought anywhere and read again with no
// temporary file; a deflated one is extracted once, at its first seek.
TEST(ZipStreamTest, SeekingStoredAndDeflatedEntries)
{
    Fixture f;
    const std::string text = Sample(100000);
    WriteText(f.dir.File("text.bin"), text);
    RunPython(f.dir, "import zipfile\n"
                     "with zipfile.ZipFile('s.zip', 'w') as z:\n"
                     "  z.write('text.bin', 'stored.bin', compress_type=zipfile.ZIP_STORED)\n"
                     "  z.write('text.bin', 'deflated.bin', compress_type=zipfile.ZIP_DEFLATED)\n");
    auto p = f.Open("s.zip");
    for (const char* name : {"stored.bin", "deflated.bin"}) {
        auto s = p->GetFile(name, true)->OpenStream(pkg::kModeIn, false);
        char buf[16];
        s->read(buf, 10);
        EXPECT_EQ(std::string(buf, 10), text.substr(0, 10));
        EXPECT_EQ(int64_t(s->tellg()), 10);
        EXPECT_EQ(FilesIn(f.temps.Path()), 0u) << name << ": tellg alone extracts nothing";
        for (int64_t at : {int64_t(99990), int64_t(5), int64_t(50000), int64_t(12)}) {
            s->seekg(at);
            s->read(buf, 10);
            ASSERT_TRUE(*s) << name << " at " << at;
            EXPECT_EQ(std::string(buf, 10), text.substr(size_t(at), 10)) << name << " at " << at;
        }
        s->seekg(-4, std::ios::end);
        EXPECT_EQ(int64_t(s->tellg()), 99996);
        s->seekg(2, std::ios::cur);
        EXPECT_EQ(s->get(), text[99998]);
        s->unget();
        EXPECT_EQ(s->get(), text[99998]) << "put-back room";
        const bool deflated = std::string(name) == "deflated.bin";
        EXPECT_EQ(FilesIn(f.temps.Path()), deflated ? 1u : 0u) << name;
        s->Close();
    }
    // A second stream's seek reuses the extracted copy.
    auto again = p->GetFile("deflated.bin", true)->OpenStream(pkg::kModeIn, false);
    again->seekg(70000);
    char buf[5];
    again->read(buf, 5);
    EXPECT_EQ(std::string(buf, 5), text.substr(70000, 5));
    EXPECT_EQ(FilesIn(f.temps.Path()), 1u);
    again->Close();
    p->ClosePackage();
    EXPECT_EQ(FilesIn(f.temps.Path()), 0u) << "removed with its entry";
}

// Damaged deflate data: a stream cut before its end marker, and one that
// inflates past its declared size, both answer 31; the extraction copy
// never holds more than the declared size.
TEST(ZipStreamTest, DamagedDeflateData)
{
    Fixture f;
    RunPython(f.dir, std::string(kMakeZip) + "big = b'x' * 100000\n"
                                             "cut = raw_deflate(b'abcdefgh' * 5000)\n"
                                             "make_zip('d.zip', [('cut.bin', 8, cut[:len(cut)//2], 40000, None),\n"
                                             "                   ('bomb.bin', 8, raw_deflate(big), 1000, None)])\n");
    auto p = f.Open("d.zip");
    EXPECT_EQ(CodeOf([&] { ReadEntry(*p, "cut.bin"); }), 31);
    size_t delivered = 0;
    const int32_t code = CodeOf([&] {
        auto s = p->GetFile("bomb.bin", true)->OpenStream(pkg::kModeIn, false);
        char buf[100];
        while (s->read(buf, sizeof buf) || s->gcount() > 0)
            delivered += size_t(s->gcount());
    });
    EXPECT_EQ(code, 31);
    EXPECT_LE(delivered, 1000u);
    EXPECT_EQ(CodeOf([&] {
                  auto s = p->GetFile("bomb.bin", true)->OpenStream(pkg::kModeIn, false);
                  s->seekg(10);
              }),
              31);
    EXPECT_EQ(FilesIn(f.temps.Path()), 0u) << "the failed copy is gone";
}

// A stored entry gives the bytes it holds in the archive, whatever its
// directory's uncompressed size says: its stream ends with them.
TEST(ZipStreamTest, StoredEntryEndsWithItsBytes)
{
    Fixture f;
    RunPython(f.dir,
              std::string(kMakeZip) +
                  "data = bytes(range(100))\n"
                  "make_zip('z.zip', [('grown.bin', 0, data, 1000000, None), ('whole.bin', 0, data, 100, None)])\n");
    auto p = f.Open("z.zip");
    for (const char* name : {"grown.bin", "whole.bin"}) {
        auto s = p->GetFile(name, true)->OpenStream(pkg::kModeIn, false);
        s->seekg(0, std::ios::end);
        EXPECT_EQ(int64_t(s->tellg()), 100) << name;
        s->seekg(0);
        std::string got(200, '\0');
        s->read(got.data(), 200);
        EXPECT_EQ(s->gcount(), 100) << name;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(uint8_t(got[size_t(i)]), uint8_t(i)) << name;
        s->Close();
    }
    p->ClosePackage();
}

// Writing: seekp on a deflated entry being streamed gives 23; overflow of
// end-of-file writes nothing; a stream closed without data records a
// stored empty entry and writes its local header then.
TEST(ZipStreamTest, WritingRules)
{
    Fixture f;
    const std::string path = f.dir.File("w.zip");
    auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", true, &f.fs, nullptr, nullptr);
    {
        auto s = p->GetFile("d.bin", false)->OpenStream(pkg::kModeOut, false);
        s->write("12345", 5);
        EXPECT_EQ(CodeOf([&] { s->seekp(2); }), 23);
        s->Close();
    }
    {
        auto s = p->GetFile("empty.bin", false)->OpenStream(pkg::kModeOut, false);
        auto* buf = static_cast<Buf*>(s->rdbuf());
        auto overflow = &BufAccess::overflow;
        EXPECT_EQ((buf->*overflow)(std::char_traits<char>::eof()), 0);
        EXPECT_EQ(buf->position, 0);
        s->Close();
    }
    p->EndUpdate();
    p->ClosePackage();
    std::string out;
    RunPython(f.dir,
              "import zipfile, struct\n"
              "z = zipfile.ZipFile('w.zip'); assert z.testzip() is None\n"
              "raw = open('w.zip', 'rb').read()\n"
              "for i in z.infolist():\n"
              "  m, c, s = struct.unpack('<H8xII', raw[i.header_offset+8:i.header_offset+26])\n"
              "  print(i.filename, i.compress_type, i.file_size, m, s, z.read(i.filename))\n",
              &out);
    EXPECT_EQ(out, "mimetype 0 3 0 3 b'a/b'\nd.bin 8 5 8 5 b'12345'\nempty.bin 0 0 0 0 b''\n");
}

// A position beyond 2 GiB in a stored entry is reported as -1, though the
// bytes there are read.
TEST(ZipStreamTest, PositionsBeyondTwoGigabytes)
{
    Fixture f;
    RunPython(f.dir,
              std::string(kMakeZip) + "make_zip('sparse.zip', [('big.bin', 0, b'head', 3 << 30, 0)], (3 << 30) - 4)\n");
    auto p = f.Open("sparse.zip");
    auto file = p->GetFile("big.bin", true);
    EXPECT_EQ(file->GetSize(), uint64_t(3) << 30);
    auto s = file->OpenStream(pkg::kModeIn, false);
    auto* buf = s->rdbuf();
    EXPECT_EQ(int64_t(buf->pubseekpos(std::streamoff(5) << 29)), -1);
    EXPECT_EQ(int64_t(buf->pubseekoff(0, std::ios::cur)), -1);
    char four[4] = {1, 1, 1, 1};
    EXPECT_EQ(buf->sgetn(four, 4), 4);
    EXPECT_EQ(std::string(four, 4), std::string(4, '\0'));
    EXPECT_EQ(int64_t(buf->pubseekpos(1)), 1);
    EXPECT_EQ(buf->sgetc(), 'e');
}

// Two streams on an entry's temporary data: closing one leaves the other
// working; a later stream reopens the file by name.
TEST(ZipStreamTest, TwoStreamsOnTemporaryData)
{
    Fixture f;
    RunPython(f.dir, "import zipfile\nwith zipfile.ZipFile('t.zip', 'w') as z: z.writestr('x.txt', 'old')\n");
    auto p = f.Open("t.zip", pkg::kModeIn | pkg::kModeOut);
    WriteEntry(*p, "x.txt", "0123456789", 0);
    auto file = p->GetFile("x.txt", true);
    auto a = file->OpenStream(pkg::kModeIn, false);
    auto b = file->OpenStream(pkg::kModeIn, false);
    char buf[4] = {};
    a->read(buf, 2);
    a->Close();
    b->seekg(5);
    b->read(buf, 3);
    ASSERT_TRUE(*b);
    EXPECT_EQ(std::string(buf, 3), "567");
    b->Close();
    EXPECT_EQ(ReadEntry(*p, "x.txt"), "0123456789");
}

} // namespace
