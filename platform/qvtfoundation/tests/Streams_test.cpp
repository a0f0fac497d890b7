/*
 * Checks the read and write streams over memory ports and over files in a temporary folder. Each
 * test puts a stream on a port, writes or reads through it, and compares values, positions and
 * error codes. The memory tests look straight into the buffer behind the port, while the file
 * tests close the port before they look at the file's size. Error checks are mixed with good calls
 * to show that a refused call leaves the stream usable.
 */
#include "qvtfoundation/Streams.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "qelcore/String.h"

using namespace Pelorin;

namespace {

// Every width written little-endian to a memory port reads back the same,
// and lies in memory in little-endian order.
TEST(QvtStreams, RoundTripOfEveryWidth)
{
    // 27 is the exact sum of the widths written below: 4 + 1 + 2 + 8 + 4 + 8. One byte less and
    // the last write would fail.
    std::uint8_t buffer[27] = {};
    CPort::StaticRamPort port(buffer, sizeof buffer);
    CWriteStream out(&port, kPelqLittleEndian, 4096, 0, 0);
    ASSERT_EQ(out.PutInt(0x11223344), 0u);
    ASSERT_EQ(out.PutByte(0xAB), 0u);
    ASSERT_EQ(out.PutShort(-2), 0u);
    ASSERT_EQ(out.PutInt64(-0x0102030405060708LL), 0u);
    ASSERT_EQ(out.PutFloat(2.5f), 0u);
    ASSERT_EQ(out.PutDouble(-0.125), 0u);
    EXPECT_EQ(out.GetPosition(), 27u);
    // Only the first seven bytes are compared: the int, the byte, and -2 as a short, which is
    // 0xFFFE and so lies as FE FF.
    const std::uint8_t head[] = {0x44, 0x33, 0x22, 0x11, 0xAB, 0xFE, 0xFF};
    EXPECT_EQ(std::memcmp(buffer, head, sizeof head), 0);

    CPort::ReadOnlyRamPort in(buffer, sizeof buffer);
    CReadStream reader(&in, kPelqLittleEndian, 4096, 0, 0);
    std::int32_t i32 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::int64_t i64 = 0;
    float f = 0;
    double d = 0;
    ASSERT_EQ(reader.ReadInt(&i32), 0u);
    ASSERT_EQ(reader.ReadByte(&u8), 0u);
    ASSERT_EQ(reader.ReadShort(&i16), 0u);
    // The pointer's type picks the width: the same name reads four bytes into an int32 and eight
    // into an int64.
    ASSERT_EQ(reader.ReadInt(&i64), 0u);
    ASSERT_EQ(reader.ReadFloat(&f), 0u);
    ASSERT_EQ(reader.ReadDouble(&d), 0u);
    EXPECT_EQ(i32, 0x11223344);
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(i64, -0x0102030405060708LL);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, -0.125);
}

// Big-endian ordering puts the high byte first.
TEST(QvtStreams, BigEndianOrdering)
{
    std::uint8_t buffer[4] = {};
    CPort::StaticRamPort port(buffer, sizeof buffer);
    CWriteStream(&port, kPelqBigEndian, 0, 0, 0).PutInt(0x11223344);
    const std::uint8_t want[] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::memcmp(buffer, want, 4), 0);
}

// A fixed port refuses writes past its end, a read-only port every write,
// and a read past the end fails without moving or writing the output.
TEST(QvtStreams, MemoryPortBounds)
{
    std::uint8_t buffer[6] = {};
    CPort::StaticRamPort port(buffer, sizeof buffer);
    CWriteStream out(&port, kPelqLittleEndian, 4096, 0, 0);
    ASSERT_EQ(out.PutInt(1), 0u);
    // From position 4 this would end at 8 in a 6-byte buffer. It is refused whole, and the
    // position stays at 4.
    EXPECT_EQ(out.PutInt(2), kVErrFileWrite);
    EXPECT_EQ(out.GetPosition(), 4u);
    // Two bytes still fit and end exactly at 6, so the next single byte is the first with no room.
    EXPECT_EQ(out.PutShort(3), 0u);
    EXPECT_EQ(out.PutByte(4), kVErrFileWrite);
    EXPECT_EQ(out.Seek(7), kVErrFileMiscWrite);

    // The port gets 5 of the 6 bytes, so after one int a single byte is left, too few for a
    // second.
    CPort::ReadOnlyRamPort in(buffer, 5);
    CReadStream reader(&in, kPelqLittleEndian, 4096, 0, 0);
    // There is room at position 0, so the refusal comes from the port being read-only and not from
    // its bounds.
    EXPECT_EQ(CWriteStream(&in, kPelqLittleEndian, 0, 0, 0).PutByte(1), kVErrFileWrite);
    std::int32_t value = 0;
    ASSERT_EQ(reader.ReadInt(&value), 0u);
    // 77 is a marker: it would change if the failed read stored even part of a value.
    std::int32_t untouched = 77;
    EXPECT_EQ(reader.ReadInt(&untouched), kVErrFileRead);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(reader.GetPosition(), 4u);
    std::int64_t wide = 0;
    ASSERT_EQ(reader.Seek(0), 0u);
    // Eight bytes don't fit in five even from the start, so the 64-bit read has its own bounds
    // case.
    EXPECT_EQ(reader.ReadInt(&wide), kVErrFileRead);
    EXPECT_EQ(reader.Seek(6), kVErrFileMiscRead);
}

// Gives each test its own new folder and deletes it with its contents afterwards, so tests can
// reuse a name such as f.bin.
class QvtFilePort : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the string must be writable and holds the
        // real folder name after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "qvtf-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(mRoot); }
    std::u16string Path(const char* name) const { return zereviz::utility::UTF8to16(mRoot + "/" + name); }

    std::string mRoot;
};

// Mode 1 truncates; a written file reads back; positions and seeks work
// through the write buffer.
TEST_F(QvtFilePort, WriteSeekAndReadBack)
{
    // The file starts with 50 bytes, so the size of 8 checked further down proves that opening for
    // writing emptied it.
    std::ofstream(mRoot + "/f.bin") << std::string(50, 'x');
    CFilePort port;
    ASSERT_EQ(port.Open(Path("f.bin").c_str(), CFilePort::kAccessWrite), 0u);
    CWriteStream out(&port, kPelqLittleEndian, 4096, 0, 0);
    ASSERT_EQ(out.PutInt(0), 0u);
    ASSERT_EQ(out.PutInt(7), 0u);
    EXPECT_EQ(out.GetPosition(), 8u);
    ASSERT_EQ(out.Seek(0), 0u);
    // This overwrites the first int and leaves the 7 behind it, so the file doesn't grow.
    ASSERT_EQ(out.PutInt(0x76707563), 0u);
    // The size on disk is right only once the port has passed on what it buffered. No Flush is
    // called here, so Close has to do it.
    ASSERT_EQ(port.Close(), 0u);
    EXPECT_EQ(std::filesystem::file_size(mRoot + "/f.bin"), 8u);

    ASSERT_EQ(port.Open(Path("f.bin").c_str(), CFilePort::kAccessRead), 0u);
    CReadStream in(&port, kPelqLittleEndian, 4096, 0, 0);
    std::int32_t a = 0, b = 0, c = 0;
    ASSERT_EQ(in.ReadInt(&a), 0u);
    ASSERT_EQ(in.ReadInt(&b), 0u);
    EXPECT_EQ(a, 0x76707563);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(in.ReadInt(&c), kVErrFileRead);
    // The read just before failed at the end of the file; seeking back must make the port readable
    // again.
    ASSERT_EQ(in.Seek(4), 0u);
    ASSERT_EQ(in.ReadInt(&c), 0u);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(in.Seek(9), kVErrFileMiscRead);
}

// Open failures answer the file codes; a port that is not open fails
// every read and write.
TEST_F(QvtFilePort, OpenFailures)
{
    CFilePort port;
    EXPECT_EQ(port.Open(Path("missing.bin").c_str(), CFilePort::kAccessRead), kVErrFilePathNotFound);
    EXPECT_EQ(port.Open(Path("no/such/folder/f.bin").c_str(), CFilePort::kAccessWrite), kVErrFilePathNotFound);
    // 7 isn't an access mode the port takes. The file doesn't exist either, yet the answer is the
    // open error and not path-not-found.
    EXPECT_EQ(port.Open(Path("f.bin").c_str(), 7), kVErrFileOpen);
    EXPECT_EQ(port.Open(nullptr, CFilePort::kAccessRead), kVErrNullPointer);
    EXPECT_FALSE(port.IsOpen());
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), kVErrFileRead);
    EXPECT_EQ(port.Write(&byte, 1), kVErrFileWrite);
}

} // namespace
