/*
 * Checks the zip container layer from both sides: archives built by Python's zipfile, by
 * hand-packed bytes or by the zip tool are opened through the package code, and archives the
 * package writes are judged by zipfile, zipinfo and unzip. The tests work in a temporary directory
 * of their own where they need files, and damaged input is recognised by the error code that
 * CodeOf returns. Two kinds of shared state need care: the file hook's read counter and the
 * process's TZ variable, both put back after use. MemoryFile and PipeFileSystem stand in for a
 * target that cannot seek, so a save-as can be captured as a string and then examined on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "PkgTestSupport.h"
#include "QDR/File.h"

namespace {

using namespace pkgtest;
using pkg::zip::Get16;
using pkg::zip::Get32;

// The file hook takes UTF-16 paths, while the tests build theirs as narrow UTF-8 strings.
std::u16string U16(const std::string& s) { return zereviz::utility::UTF8to16(s); }

// The package file's reads while a package opens.
uint64_t ReadsToOpen(const std::string& path)
{
    // The package returned by Open is dropped at the end of its statement, so the count is taken
    // after it has been opened and destroyed. The number is saved before the second Reset, which
    // keeps the counting from running on into later tests.
    QDR::FileTestHook::Reset();
    QDR::FileTestHook::StartCounting();
    Open(path);
    const uint64_t n = QDR::FileTestHook::ReadCount(U16(path));
    QDR::FileTestHook::Reset();
    return n;
}

// An archive ending in its end record opens without a backward scan; a
// comment needs the scan (one window) and its own read.
TEST(ZipContainerTest, EndRecordFoundWithoutScanUnlessCommented)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "for name, comment in (('plain.zip', b''), ('short.zip', b'c'), ('long.zip', b'#' * 5000)):\n"
                   "  with zipfile.ZipFile(name, 'w') as z:\n"
                   "    z.writestr('a.txt', 'a')\n"
                   "    z.comment = comment\n");
    // The plain archive is the baseline: the checks below compare differences in reads, so they
    // don't depend on how many reads the directory itself takes.
    const uint64_t plain = ReadsToOpen(dir.File("plain.zip"));
    // The window ends 3 bytes into the record: its rest is read apart.
    EXPECT_EQ(ReadsToOpen(dir.File("short.zip")), plain + 3);
    // The end record has 22 fixed bytes, so it starts 5022 bytes before the end of this file,
    // against 23 in short.zip. The search must go further back, yet the total is again three reads
    // above the plain archive.
    EXPECT_EQ(ReadsToOpen(dir.File("long.zip")), plain + 3) << "two windows";
    auto p = Open(dir.File("long.zip"));
    // Package property 1000 is the archive comment, and it is an empty string when the archive has
    // none.
    EXPECT_EQ(p->GetPackageProperty(1000), std::string(5000, '#'));
    EXPECT_EQ(ReadEntry(*p, "a.txt"), "a");
    EXPECT_EQ(Open(dir.File("plain.zip"))->GetPackageProperty(1000), "");
}

// Damaged or missing end records, each with its code.
TEST(ZipContainerTest, DamagedEndRecords)
{
    TempDir dir;
    // Four kinds of damage: noend.zip is cut just before the end record; tiny.zip keeps 20 bytes,
    // fewer than the record's 22; nolocator.zip has the total count 0xFFFF, which points to Zip64
    // data, but zeros in the 20 bytes where the locator belongs; toomany.zip claims 60000 entries
    // while its directory size still fits one.
    RunPython(dir, "import zipfile, struct\n"
                   "with zipfile.ZipFile('ok.zip', 'w') as z:\n"
                   "  z.writestr('a.txt', 'a')\n"
                   "data = open('ok.zip', 'rb').read()\n"
                   "end = data.rfind(b'PK\\x05\\x06')\n"
                   "open('noend.zip', 'wb').write(data[:end])\n"
                   "open('tiny.zip', 'wb').write(data[:20])\n"
                   "rec = bytearray(data[end:])\n"
                   "rec[10:12] = b'\\xff\\xff'\n"
                   "open('nolocator.zip', 'wb').write(data[:end] + bytes(20) + bytes(rec))\n"
                   "rec = bytearray(data[end:]); rec[10:12] = struct.pack('<H', 60000)\n"
                   "open('toomany.zip', 'wb').write(data[:end] + bytes(rec))\n");
    EXPECT_EQ(CodeOf([&] { Open(dir.File("noend.zip")); }), 11);
    // Written out instead of using CodeOf so that the exception's type is checked along with its
    // code.
    try {
        Open(dir.File("tiny.zip"));
        // Without this line an Open that succeeds would pass unnoticed, as the check sits in the
        // handler.
        ADD_FAILURE() << "opened";
    } catch (const pkg::PackageIOException& e) {
        EXPECT_EQ(e.GetErrorCode(), 50) << "the file layer's seek";
    }
    EXPECT_EQ(CodeOf([&] { Open(dir.File("nolocator.zip")); }), 13);
    // A central header takes at least 46 bytes, so 60000 of them would need 2,760,000 bytes, far
    // beyond the size the record still gives.
    EXPECT_EQ(CodeOf([&] { Open(dir.File("toomany.zip")); }), 9) << "more headers than the directory can hold";
}

// Zip64 end records, a forced Zip64 entry and Python's own layout read
// right.
TEST(ZipContainerTest, Zip64ArchivesRead)
{
    TempDir dir;
    // z64.zip is z.zip with its tail replaced by a Zip64 record, a locator and an end record whose
    // counts, size and offset are all ones. The record is 56 bytes long and its size field leaves
    // out the first 12, hence 44. The locator holds the offset "end", where the new record begins.
    // Python's own testzip confirms the layout before the package code sees it.
    RunPython(dir, "import zipfile, struct\n"
                   "with zipfile.ZipFile('z.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "  with z.open('big.txt', 'w', force_zip64=True) as f: f.write(b'zip64 ' * 1000)\n"
                   "  z.writestr('small.txt', 'small')\n"
                   "data = open('z.zip', 'rb').read()\n"
                   "end = data.rfind(b'PK\\x05\\x06')\n"
                   "_, _, _, _, count, size, offset, clen = struct.unpack('<IHHHHIIH', data[end:end+22])\n"
                   "z64 = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, count, count, size, offset)\n"
                   "loc = struct.pack('<IIQI', 0x07064b50, 0, end, 1)\n"
                   "rec = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0)\n"
                   "open('z64.zip', 'wb').write(data[:end] + z64 + loc + rec)\n"
                   "assert zipfile.ZipFile('z64.zip').testzip() is None\n");
    for (const char* name : {"z.zip", "z64.zip"}) {
        auto p = Open(dir.File(name));
        std::string expect;
        for (int i = 0; i < 1000; ++i)
            expect += "zip64 ";
        EXPECT_EQ(ReadEntry(*p, "big.txt"), expect) << name;
        EXPECT_EQ(ReadEntry(*p, "small.txt"), "small") << name;
        // The size comes out as 6 * 1000 bytes for both archives, although force_zip64 gave the
        // entry a Zip64 block it doesn't need.
        EXPECT_EQ(p->GetFile("big.txt", true)->GetSize(), 6000u);
    }
}

// Extra blocks: a Mac block is property 2 in hex; a short or unmarked one
// is ignored and carried through a rewrite with every other block.
TEST(ZipContainerTest, ExtraBlocks)
{
    TempDir dir;
    // blk packs a block as id, length and data, both numbers little-endian. The first entry has a
    // marked block followed by a foreign one, the second has two bytes after the marker, and the
    // third has the full length but another marker.
    RunPython(dir, "import zipfile, struct\n"
                   "def blk(i, d): return struct.pack('<HH', i, len(d)) + d\n"
                   "with zipfile.ZipFile('x.zip', 'w') as z:\n"
                   "  i = zipfile.ZipInfo('mac.txt'); i.extra = blk(0x2705, b'ZPITTEXTttxt') + blk(0xCAFE, b'keep')\n"
                   "  z.writestr(i, 'm')\n"
                   "  i = zipfile.ZipInfo('short.txt'); i.extra = blk(0x2705, b'ZPITab')\n"
                   "  z.writestr(i, 's')\n"
                   "  i = zipfile.ZipInfo('unmarked.txt'); i.extra = blk(0x2705, b'ABCDTEXTttxt')\n"
                   "  z.writestr(i, 'u')\n");
    auto p = Open(dir.File("x.zip"));
    // The marker is left out of the property: the twelve data bytes give the hex of the last
    // eight, "TEXTttxt".
    EXPECT_EQ(p->GetFile("mac.txt", true)->GetProperty(2), "5445585474747874");
    EXPECT_EQ(p->GetFile("short.txt", true)->GetProperty(2), "");
    EXPECT_EQ(p->GetFile("unmarked.txt", true)->GetProperty(2), "");
    p->SaveAsPathAndEnd(dir.File("y.zip"), pkg::kModeOut | pkg::kModeTrunc);
    p->ClosePackage();
    std::string out;
    RunPython(dir,
              "import zipfile\n"
              "for i in zipfile.ZipFile('y.zip').infolist(): print(i.filename, i.extra.hex())\n",
              &out);
    // In the hex dump the id 0x2705 appears as 0527 and the length 12 as 0c00. The foreign block
    // follows as feca, 0400 and the four bytes of "keep", so order and content both survive the
    // rewrite.
    EXPECT_EQ(out, "mac.txt 0527"
                   "0c00"
                   "5a504954"
                   "5445585474747874"
                   "feca04006b656570\n"
                   "short.txt 05270600"
                   "5a5049546162\n"
                   "unmarked.txt 05270c00"
                   "414243445445585474747874\n");
}

// A central header with no name has no name array; a local header is read
// where the central one says.
TEST(ZipContainerTest, CentralHeaderWithoutName)
{
    TempDir dir;
    const std::string path = dir.File("c.bin");
    // 46 bytes is the fixed part of a central header. With all but the signature zero, the name,
    // extra and comment lengths are zero too.
    std::string bytes(46, '\0');
    bytes[0] = 'P', bytes[1] = 'K', bytes[2] = 1, bytes[3] = 2;
    WriteText(path, bytes);
    // The header bytes come from c.bin; this second package is there because ReadHeader asks for a
    // BasePackage. The cast below is unchecked and relies on Open returning an object of that
    // type.
    auto owner = Open(dir.File("owner.zip"), pkg::kModeOut | pkg::kModeTrunc);
    auto& base = static_cast<pkg::BasePackage<pkg::Ctx>&>(*owner);
    auto* fs = pkg::GetDefaultFileSystem();
    auto file = fs->OpenFSFile(fs->MakeFileName(path), pkg::kModeIn);
    pkg::zip::ZpCentralDirEntry<pkg::Ctx> e;
    e.ReadHeader(*file, base, 46);
    EXPECT_FALSE(e.HasName());
    // The first ReadHeader moved the file position, so the same header has to be sought again.
    file->Seek(0, 0);
    // The last argument is now one less than the fixed header size, and the read is refused with
    // 2.
    EXPECT_EQ(CodeOf([&] { e.ReadHeader(*file, base, 45); }), 2) << "more than the file holds";
    // Offset 28 is the low byte of the name length. The file still ends after 46 bytes, so the
    // fixed part reads well and the ten name bytes can't be had.
    bytes[28] = 10; // a name the file does not hold
    WriteText(path, bytes);
    // A second handle is opened after the rewrite, so that the changed length is what gets read.
    auto again = fs->OpenFSFile(fs->MakeFileName(path), pkg::kModeIn);
    EXPECT_EQ(CodeOf([&] { e.ReadHeader(*again, base, 46); }), 4);
}

// What zipinfo and the raw headers say of written entries: UTF-8 names,
// bit 1 for deflate, bit 3 with a descriptor, local version 0 and central 20.
TEST(ZipContainerTest, FlagsAndVersionsOfWrittenEntries)
{
    TempDir dir;
    for (int32_t policy : {0, 2}) {
        const std::string path = dir.File("w" + std::to_string(policy) + ".zip");
        Options options{{0, policy}};
        auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", true, nullptr, &options, nullptr);
        WriteEntry(*p, "stored.txt", "stored", 0);
        WriteEntry(*p, "deflated.txt", Sample(3000), 8);
        p->EndUpdate();
        p->ClosePackage();
        std::string out;
        // zipfile reports the central header's values, so the local version and flags are unpacked
        // from the raw bytes, at offsets 4 and 6 of the local header.
        RunPython(dir,
                  "import zipfile, struct\n"
                  "z = zipfile.ZipFile('" +
                      path +
                      "'); assert z.testzip() is None\n"
                      "raw = open('" +
                      path +
                      "', 'rb').read()\n"
                      "for i in z.infolist():\n"
                      "  lv, lf = struct.unpack('<HH', raw[i.header_offset+4:i.header_offset+8])\n"
                      "  print(i.filename, hex(i.flag_bits), i.extract_version, lv, hex(lf))\n",
                  &out);
        // The flags add up from 0x800 for UTF-8, 0x8 for a descriptor and 0x2 for deflate: a
        // deflated entry under policy 2 has 0x80a. Local and central flags must agree, and
        // "mimetype" follows the policy like the others.
        if (policy == 0)
            EXPECT_EQ(out, "mimetype 0x800 20 0 0x800\nstored.txt 0x800 20 0 0x800\n"
                           "deflated.txt 0x802 20 0 0x802\n");
        else
            EXPECT_EQ(out, "mimetype 0x808 20 0 0x808\nstored.txt 0x808 20 0 0x808\n"
                           "deflated.txt 0x80a 20 0 0x80a\n");
        std::string info;
        // The searches below match zipinfo's wording including its column spaces.
        RunTool("zipinfo -v '" + path + "'", "unzip", &info);
        EXPECT_NE(info.find("minimum software version required to extract:   2.0"), std::string::npos);
        EXPECT_NE(info.find(policy == 2 ? "extended local header:                          yes"
                                        : "extended local header:                          no"),
                  std::string::npos);
        EXPECT_TRUE(RunTool("unzip -tqq '" + path + "'", "unzip"));
    }
}

// DosNow rounds up to an even second in local time; before 1980 it gives
// the fixed word.
TEST(ZipContainerTest, DosNow)
{
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the pointer from getenv. Afterwards
    // "old" is used just as a null test.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // 2024-05-06 10:15:07 UTC
    const int64_t t = 1714990507;
    // 07 seconds rounds up to 08 and is stored halved, as 4. Minutes take bits 5 to 10, hours bits
    // 11 to 15, and the date the upper half: the year since 1980 from bit 9, the month from bit 5,
    // then the day.
    const uint32_t w = pkg::zip::DosNow(t);
    EXPECT_EQ(w & 0x1F, 4u) << "08 seconds";
    EXPECT_EQ((w >> 5) & 0x3F, 15u);
    EXPECT_EQ((w >> 11) & 0x1F, 10u);
    EXPECT_EQ(w >> 16, uint32_t(((2024 - 1980) << 9) | (5 << 5) | 6));
    // One second later the time is already even, so it stays at 08 and the field is still 4.
    EXPECT_EQ(pkg::zip::DosNow(t + 1) & 0x1F, 4u);
    EXPECT_EQ(pkg::zip::DosNow(0), 0x00150000u);
    // TZ belongs to the whole process, so later tests would see the change. The null test tells a
    // variable that was unset from one that was set but empty, and tzset makes the C library take
    // up the restored value.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A target that cannot seek, in memory.
class MemoryFile : public pkg::IPkgFSFile<pkg::Ctx> {
public:
    MemoryFile(pkg::IPkgFileSystem<pkg::Ctx>* fs, std::shared_ptr<pkg::IPkgFSFileName<pkg::Ctx>> name,
               std::string& sink)
        : mFs(fs), mName(std::move(name)), mSink(sink)
    {
        // A newly opened file starts empty, so nothing from an earlier opening of the same sink is
        // left.
        mSink.clear();
    }
    int32_t GetOpenMode() const override { return pkg::kModeOut; }
    void Close() override {}
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void* b, size_t n) override
    {
        mSink.append(static_cast<const char*>(b), n);
        return 0;
    }
    // Throwing here, and in Truncate, makes a writer that tries to go back and patch a header fail
    // the test instead of quietly producing a wrong archive.
    void Seek(int64_t, int32_t) override { throw pkg::PackageIOException("Illegal seek"); }
    // The position is the number of bytes received so far, which gives a writer true offsets
    // without any seeking.
    int64_t Tell() override { return int64_t(mSink.size()); }
    void Flush() override {}
    void Truncate(int64_t) override { throw pkg::PackageIOException("Illegal seek"); }
    // No capability bits are claimed, in keeping with Seek and Truncate, which throw.
    uint32_t GetCapabilities() const override { return 0; }
    pkg::IPkgFileSystem<pkg::Ctx>* GetFileSystem() const override { return mFs; }
    std::shared_ptr<pkg::IPkgFSFileName<pkg::Ctx>> GetFileName() const override { return mName; }

private:
    // Not owned: the file system must outlive the file.
    pkg::IPkgFileSystem<pkg::Ctx>* mFs;
    std::shared_ptr<pkg::IPkgFSFileName<pkg::Ctx>> mName;
    // Refers to the file system's string, so the bytes can still be read once the file object is
    // gone.
    std::string& mSink;
};

class PipeFileSystem : public pkg::BasePkgFileSystem<pkg::Ctx> {
public:
    using BasePkgFileSystem::BasePkgFileSystem;
    File OpenFSFile(const Name& name, int32_t mode) override
    {
        // The one special path goes to memory; other names fall through to the real file system,
        // which lets one object serve both the source archive and the target.
        if (name->GetPath() == "pipe")
            return std::make_shared<MemoryFile>(this, name, bytes);
        return BasePkgFileSystem::OpenFSFile(name, mode);
    }
    std::string bytes;
};

// Into a target that cannot seek: with option 0 = 3 the local headers hold
// the known sizes and no descriptor follows; by default descriptors do.
TEST(ZipContainerTest, NonSeekableTarget)
{
    TempDir dir;
    RunPython(dir, "import zipfile\n"
                   "with zipfile.ZipFile('src.zip', 'w') as z:\n"
                   "  z.writestr(zipfile.ZipInfo('mimetype'), 'a/b')\n"
                   "  z.writestr('d.txt', 'deflated ' * 300, compress_type=zipfile.ZIP_DEFLATED)\n");
    for (int32_t policy : {3, 0}) {
        // Declared before the package, which gets its address, so it is destroyed after it.
        PipeFileSystem fs(dir.Path());
        Options options{{0, policy}};
        auto p = pkg::GetZipPackageFactory()->OpenPackage(dir.File("src.zip"), pkg::kModeIn, &fs, &options, nullptr);
        p->SaveAsPathAndEnd("pipe", pkg::kModeOut);
        const std::string out = dir.File("out" + std::to_string(policy) + ".zip");
        // zipfile and unzip need a real file, so the captured bytes are written out unchanged.
        WriteText(out, fs.bytes);
        std::string listing;
        // From offset 6 of the local header: the flags, ten skipped bytes (method, time, date and
        // CRC), then the compressed and uncompressed sizes.
        RunPython(dir,
                  "import zipfile, struct\n"
                  "z = zipfile.ZipFile('" +
                      out +
                      "'); assert z.testzip() is None\n"
                      "raw = open('" +
                      out +
                      "', 'rb').read()\n"
                      "for i in z.infolist():\n"
                      "  f, c, s = struct.unpack('<H10xII', raw[i.header_offset+6:i.header_offset+26])\n"
                      "  print(i.filename, hex(f), c == i.compress_size, s == i.file_size)\n",
                  &listing);
        // The two policies differ in bit 0x8 alone. The local sizes are right in both, since the
        // entries are copied from an archive that already knows them. Python leaves 0x800 clear
        // for ASCII names, so that bit is set by the copy.
        if (policy == 3)
            EXPECT_EQ(listing, "mimetype 0x800 True True\nd.txt 0x800 True True\n");
        else
            EXPECT_EQ(listing, "mimetype 0x808 True True\nd.txt 0x808 True True\n");
        EXPECT_TRUE(RunTool("unzip -tqq '" + out + "'", "unzip"));
    }
}

// An entry of 4 GiB of zeros (its size announced first, so the local header
// has room for 64-bit sizes) gets version 45, a Zip64 block and 0xFFFFFFFF
// uncompressed size field in the central header.
TEST(ZipContainerTest, FourGigabyteEntryUsesZip64)
{
    TempDir dir;
    const std::string path = dir.File("big.zip");
    // 2^32 is one more than a 32-bit field can hold. The cast comes before the shift because 4 <<
    // 30 would overflow an int.
    const uint64_t size = uint64_t(4) << 30;
    {
        auto p = pkg::GetZipPackageFactory()->CreatePackage(path, "a/b", true, nullptr, nullptr, nullptr);
        auto file = p->GetFile("zeros.bin", false);
        file->SetSize(size);
        auto s = file->OpenStream(pkg::kModeOut, false);
        // 4 GiB divided by 8 MiB is exactly 512 writes, so the loop ends on the announced size
        // without a partial block.
        const std::vector<char> zeros(8 << 20, 0);
        for (uint64_t done = 0; done < size; done += zeros.size())
            s->write(zeros.data(), std::streamsize(zeros.size()));
        s->Close();
        EXPECT_EQ(file->GetSize(), size);
        EXPECT_EQ(file->GetSize32(), -1);
        p->EndUpdate();
    }
    std::string out;
    // zeros.bin was added last, so the last central signature is its header. From offset 4 the
    // unpacking takes both versions, skips twelve bytes and takes the two sizes; 0100 is the Zip64
    // block id 1 in little-endian order.
    RunPython(dir,
              "import zipfile, struct\n"
              "z = zipfile.ZipFile('big.zip'); i = z.getinfo('zeros.bin')\n"
              "raw = open('big.zip', 'rb').read()\n"
              "cd = raw.rfind(b'PK\\x01\\x02')\n"
              "made, need, csz, usz = struct.unpack('<HH12xII', raw[cd+4:cd+28])\n"
              "print(i.file_size, made, need, csz < 0xffffffff, hex(usz), i.extra[:2].hex())\n",
              &out);
    EXPECT_EQ(out, "4294967296 45 45 True 0xffffffff 0100\n") << "the compressed size fits in 32 bits";
    std::string info;
    RunTool("zipinfo -v '" + path + "' zeros.bin", "unzip", &info);
    EXPECT_NE(info.find("minimum software version required to extract:   4.5"), std::string::npos) << info;
}

// An entry zip streamed from its standard input carries a data descriptor;
// it reads right, and a save-as copies it without one.
TEST(ZipContainerTest, StreamedEntryWithDescriptor)
{
    TempDir dir;
    const std::string text = Sample(30000);
    WriteText(dir.File("in.txt"), text);
    // The final cat makes zip's output a pipe. With a plain redirection zip could seek back in the
    // file and fill in the header, and no descriptor would be needed.
    ASSERT_TRUE(RunTool("cd '" + dir.Path() + "' && cat in.txt | zip -q - - | cat > streamed.zip", "zip"));
    std::string flags;
    RunPython(dir, "import zipfile\nprint(hex(zipfile.ZipFile('streamed.zip').getinfo('-').flag_bits & 8))\n", &flags);
    // A precondition, hence ASSERT: without the descriptor bit the rest would prove nothing about
    // descriptors.
    ASSERT_EQ(flags, "0x8\n") << "zip wrote a descriptor";
    auto p = Open(dir.File("streamed.zip"));
    EXPECT_EQ(ReadEntry(*p, "-"), text);
    p->SaveAsPathAndEnd(dir.File("copy.zip"), pkg::kModeOut | pkg::kModeTrunc);
    p->ClosePackage();
    std::string out;
    RunPython(dir,
              "import zipfile\nz = zipfile.ZipFile('copy.zip'); assert z.testzip() is None\n"
              "i = z.getinfo('-'); print(hex(i.flag_bits & 8), len(z.read('-')))\n",
              &out);
    EXPECT_EQ(out, "0x0 30000\n");
    EXPECT_TRUE(RunTool("unzip -tqq '" + dir.File("copy.zip") + "'", "unzip"));
}

} // namespace
