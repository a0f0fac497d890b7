// The file object's state rules, start and stop, the open hook, and what a
// failure at each write step leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "Fixtures.h"
#include "TollanXMPFiles/XMPFilesCore.h"
#include "qelcore/SafeSave.h"

using namespace filestest;
namespace fsave = zereviz::filesupport::testing;

namespace {

// Builds a 52-byte WAV by hand, so the tests that use it need no outside tools. The name parameter
// allows several files in one folder; with the default, a second call on the same dir writes to
// the same path again.
std::string SmallWav(const ScratchDir& dir, const std::string& name = "a.wav")
{
    std::string body = "WAVEfmt ";
    // The explicit length is needed because a literal with zero bytes would otherwise end at the
    // first one. The 20 bytes are the fmt chunk's size (16) and its fields: PCM, mono, 8000 Hz,
    // 8000 bytes a second, 1-byte frames, 8 bits.
    body += std::string("\x10\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 20);
    // Eight samples at 0x80, the silence level of unsigned 8-bit PCM. The even chunk size means no
    // pad byte is needed.
    body += std::string("data\x08\x00\x00\x00", 8) + std::string(8, '\x80');
    std::string file = "RIFF";
    // The RIFF size counts what follows the size field: 8 + 20 + 8 + 8 = 44, written low byte
    // first as 2C 00 00 00. Change the body and this follows by itself.
    const uint32_t size = uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        file.push_back(char((size >> (8 * i)) & 0xFF));
    std::string path = dir.Path(name);
    WriteFile(path, file + body);
    return path;
}

std::string SmallJpeg(const ScratchDir& dir)
{
    // SOI, a JFIF APP0, SOS with a little data, EOI: enough for the handler.
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    // The segment length 0x0010 counts its own two bytes but not the marker, so it matches the 16
    // bytes appended here.
    jpeg += std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16);
    // An SOS length of 2 covers just the length field, so the scan names no components. The file
    // has a JPEG's marker structure but no decodable picture.
    jpeg += std::string("\xFF\xDA\x00\x02", 4) + "scan" + "\xFF\xD9";
    std::string path = dir.Path("a.jpg");
    WriteFile(path, jpeg);
    return path;
}

std::string TagLessMp3(const ScratchDir& dir)
{
    // Frame headers of MPEG-1 layer III, 32 kbit/s, 44.1 kHz, and zero bodies.
    std::string mp3;
    // An unpadded frame at this rate is 144 * 32000 / 44100 = 104 bytes, rounded down. The 4-byte
    // header and 100 zeros fill it exactly, so each following header starts where the frame before
    // it ends. Another body length would break that chain.
    for (int i = 0; i < 4; ++i)
        mp3 += std::string("\xFF\xFB\x10\x00", 4) + std::string(100, '\0');
    std::string path = dir.Path("a.mp3");
    WriteFile(path, mp3);
    return path;
}

// Passes only when the call throws XMP_Error with kXMPErr_NotOpen. A normal return is recorded as
// a failure and the test goes on; an exception of another type is not caught here and reaches the
// test framework.
void ExpectNotOpen(const std::function<void()>& call, const char* what)
{
    try {
        call();
        ADD_FAILURE() << what << ": XMP_Error expected";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NotOpen) << what;
    }
}

// Between PutXMP and CloseFile, GetXMP gives what the file will hold.
TEST(TollanXMPFilesState, GetAfterPutGivesThePutPacket)
{
    ScratchDir dir;
    for (const std::string& path : {SmallWav(dir), SmallJpeg(dir)}) {
        SCOPED_TRACE(path);
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        // The new fixture holds no packet, so what GetXMP returns further down can come only from
        // the pending put.
        EXPECT_FALSE(files.GetXMP());
        files.PutXMP(SampleMeta("Pending"));
        Meta pending;
        std::string packet;
        XMP_PacketInfo info;
        ASSERT_TRUE(files.GetXMP(&pending, &packet, &info));
        EXPECT_EQ(Title(pending), "Pending");
        EXPECT_EQ(info.length, XMP_Int32(packet.size()));
        files.CloseFile();
        // A second object has no share in the first one's pending state, so it shows what
        // CloseFile really wrote.
        Files again;
        ASSERT_TRUE(again.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        std::string held;
        ASSERT_TRUE(again.GetXMP(nullptr, &held));
        // Comparing the raw packets, not the parsed titles, also catches a packet that is
        // serialized differently at close.
        EXPECT_EQ(held, packet);
    }
}

// Calls on an object that is not open raise; CanPutXMP answers false.
TEST(TollanXMPFilesState, CallsOnAnObjectThatIsNotOpenRaise)
{
    ScratchDir dir;
    const Meta meta = SampleMeta("x");
    const std::string tiff = dir.Path("a.tif");
    // A little-endian TIFF header whose first directory offset is 8, followed by zeros. OpenFile
    // answers false for this content and does not throw.
    WriteFile(tiff, std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0'));
    {
        Files files;
        EXPECT_FALSE(files.OpenFile(tiff, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        ExpectNotOpen([&] { files.GetXMP(); }, "GetXMP after a false open");
        EXPECT_FALSE(files.CanPutXMP(meta));
    }
    {
        Files files;
        ExpectNotOpen([&] { files.GetXMP(); }, "GetXMP never opened");
        ExpectNotOpen([&] { files.CloseFile(); }, "CloseFile never opened");
        ExpectNotOpen([&] { files.PutXMP(meta); }, "PutXMP never opened");
        EXPECT_FALSE(files.CanPutXMP(meta));
    }
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(SmallWav(dir), kXMP_UnknownFile, kXMPFiles_OpenForRead));
        EXPECT_FALSE(files.CanPutXMP(meta));
        // Reading is allowed on this object, yet a put raises the same error ID as on a closed
        // one. CanPutXMP is the call that answers this without an exception.
        ExpectNotOpen([&] { files.PutXMP(meta); }, "PutXMP after a read-only open");
        files.CloseFile();
        ExpectNotOpen([&] { files.GetXMP(); }, "GetXMP after close");
        ExpectNotOpen([&] { files.CloseFile(); }, "CloseFile after close");
    }
}

// What OpenFile answers for formats, content and files it cannot have.
TEST(TollanXMPFilesState, OpenAnswersAndErrors)
{
    ScratchDir dir;
    const std::string wav = SmallWav(dir);
    Files files;
    // A false answer leaves the object closed but reusable: the same object opens the same file on
    // the next line once the format agrees.
    EXPECT_FALSE(files.OpenFile(wav, kXMP_JPEGFile, kXMPFiles_OpenForRead)) << "content is not the format given";
    EXPECT_TRUE(files.OpenFile(wav, kXMP_WAVFile, kXMPFiles_OpenForRead));
    files.CloseFile();
    const std::string text = dir.Path("a.txt");
    WriteFile(text, "plain text");
    EXPECT_FALSE(files.OpenFile(text, kXMP_UnknownFile, kXMPFiles_OpenForRead));
    try {
        files.OpenFile(dir.Path("missing.wav"), kXMP_UnknownFile, kXMPFiles_OpenForRead);
        ADD_FAILURE() << "missing file";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NoFile);
    }
    // Root ignores the permission bits, so the update open would succeed there and the check would
    // fail for no good reason.
    if (::geteuid() != 0) {
        ::chmod(wav.c_str(), 0444);
        try {
            files.OpenFile(wav, kXMP_UnknownFile, kUpdate);
            ADD_FAILURE() << "read-only file opened for update";
        } catch (const XMP_Error& e) {
            EXPECT_EQ(e.GetID(), kXMPErr_FilePermission);
        }
    }
}

// A read-only open changes neither the bytes nor the modification time,
// and an object destroyed after a put without a close writes nothing.
TEST(TollanXMPFilesState, ReadOnlyAndAbandonedObjectsWriteNothing)
{
    ScratchDir dir;
    const std::string path = SmallWav(dir);
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta("Held"));
        files.CloseFile();
    }
    // The baseline is taken after the first put has closed, so the file already holds a packet for
    // the read-only open to find.
    const std::string bytes = ReadFile(path);
    const int64_t modified = ModifiedNs(path);
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        Meta meta;
        EXPECT_TRUE(files.GetXMP(&meta));
        files.CloseFile();
    }
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        // The object goes out of scope at the end of this block with its put still pending. The
        // 5000-byte description makes the packet clearly different from the held one, so a write
        // from the destructor would show.
        files.PutXMP(SampleMeta("Abandoned", 5000));
    }
    EXPECT_EQ(ReadFile(path), bytes);
    // The time check catches a rewrite that happens to produce identical bytes.
    EXPECT_EQ(ModifiedNs(path), modified);
}

// The open hook sees the flags the callers pass.
TEST(TollanXMPFilesState, OpenHookReportsPathFormatAndFlags)
{
    ScratchDir dir;
    const std::string path = SmallWav(dir);
    std::vector<std::tuple<std::string, XMP_FileFormat, XMP_OptionBits>> seen;
    TollanXMPFiles::testing::SetOpenHook(
        [&](const std::string& p, XMP_FileFormat f, XMP_OptionBits o) { seen.emplace_back(p, f, o); });
    // The two values differ only in bit 0x200, so a hook that dropped or added that bit would be
    // noticed.
    for (XMP_OptionBits flags : {0x22u, 0x222u}) {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, flags));
        files.CloseFile();
    }
    // The lambda refers to the local vector, so the hook must be cleared before that goes away,
    // and before the ASSERT below, which can leave the function early.
    TollanXMPFiles::testing::SetOpenHook(nullptr);
    ASSERT_EQ(seen.size(), 2u);
    // The format reported is the one the caller passed, kXMP_UnknownFile, and not the WAV format
    // found in the content.
    EXPECT_EQ(seen[0], std::make_tuple(path, XMP_FileFormat(kXMP_UnknownFile), XMP_OptionBits(0x22)));
    EXPECT_EQ(seen[1], std::make_tuple(path, XMP_FileFormat(kXMP_UnknownFile), XMP_OptionBits(0x222)));
}

// Without the optimise flag a put that needs the whole file rewritten is refused.
TEST(TollanXMPFilesState, RewriteNeedsTheOptimiseFlag)
{
    ScratchDir dir;
    const std::string path = TagLessMp3(dir);
    const std::string bytes = ReadFile(path);
    Files files;
    ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, 0x22));
    try {
        // The refusal comes from PutXMP itself, not from the later close. The object stays open
        // after it, so CloseFile must still succeed and leave the bytes alone.
        files.PutXMP(SampleMeta("x"));
        ADD_FAILURE() << "rewrite without the optimise flag";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NoRoom);
    }
    files.CloseFile();
    EXPECT_EQ(ReadFile(path), bytes);
}

TEST(TollanXMPFilesState, InitializeAndTerminateCount)
{
    // The counter is shared by the process, so the test compares with its value on entry instead
    // of assuming zero.
    const int before = TollanXMPFiles::core::InitializeCount();
    EXPECT_TRUE(Files::Initialize(0));
    EXPECT_TRUE(Files::Initialize(0));
    EXPECT_EQ(TollanXMPFiles::core::InitializeCount(), before + 2);
    Files::Terminate();
    Files::Terminate();
    EXPECT_EQ(TollanXMPFiles::core::InitializeCount(), before);
}

// A failure at each step of the streamed copy leaves the old file whole.
TEST(TollanXMPFilesFailure, StreamedCopyFailureLeavesTheFile)
{
    ScratchDir dir;
    const std::string path = TagLessMp3(dir);
    const std::string bytes = ReadFile(path);
    // All four steps use the same file. That works because each failed close must leave it
    // tagless, so the next round takes the copying path again.
    for (auto step : {fsave::SafeSaveStep::Create, fsave::SafeSaveStep::Write, fsave::SafeSaveStep::Flush,
                      fsave::SafeSaveStep::Rename}) {
        SCOPED_TRACE(int(step));
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta("Copy"));
        {
            // The put is made before the failure is armed, so the exception can come only from
            // CloseFile, where the copy is written.
            fsave::ScopedSafeSaveFailure fail(step);
            EXPECT_THROW(files.CloseFile(), XMP_Error);
        }
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_FALSE(files.GetFileInfo()) << "a failed close still closes";
    }
    // The folder is counted once after all four rounds, so a leftover from any step raises the
    // count above the single MP3.
    const auto entries = std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

// The in-place and append paths: a failure before the write, or before the
// size patch, leaves the file as it was.
TEST(TollanXMPFilesFailure, InPlaceAndAppendFailuresLeaveTheFile)
{
    using TollanXMPFiles::testing::ScopedWriteFailure;
    using TollanXMPFiles::testing::WriteStep;
    ScratchDir dir;
    const std::string path = SmallWav(dir);
    const std::string plain = ReadFile(path);
    auto putFailing = [&](WriteStep step, const char* title) {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta(title));
        // Declared after the file object, so it is destroyed first: the failure is disarmed before
        // the file object's destructor runs.
        ScopedWriteFailure fail(step);
        EXPECT_THROW(files.CloseFile(), XMP_Error);
    };
    // The WAV has no packet chunk yet, so this close has to append one. The whole-file comparison
    // that follows also requires that any bytes added past the old end are gone again.
    putFailing(WriteStep::AppendBeforePatch, "Appended");
    EXPECT_EQ(ReadFile(path), plain);
    // A packet that fits the chunk a first put made is written in place.
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta("First"));
        files.CloseFile();
    }
    const std::string held = ReadFile(path);
    putFailing(WriteStep::InPlace, "In place");
    EXPECT_EQ(ReadFile(path), held);
    {
        // The same title that failed now goes through, which shows that the injected failure, and
        // not the packet, stopped the earlier close.
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta("In place"));
        files.CloseFile();
    }
    // The title grew from 5 to 8 characters, yet the size must stay equal: the new packet has to
    // fit the existing chunk, and a second appended chunk would lengthen the file.
    EXPECT_EQ(ReadFile(path).size(), held.size()) << "the chunk was rewritten in place";
    // A failure to push the bytes written in place to the disk is reported.
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
        files.PutXMP(SampleMeta("Flushed"));
        fsave::ScopedSafeSaveFailure fail(fsave::SafeSaveStep::Flush);
        EXPECT_THROW(files.CloseFile(), XMP_Error);
    }
    // Only the size is compared here, because the flush comes after the bytes are written and the
    // content may already be the new packet.
    EXPECT_EQ(ReadFile(path).size(), held.size()) << "the put took the in-place path";
}

} // namespace
