// The file object: open, read, put and the write at close, with what a
// failure at each step leaves (see the README).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"
#include "TollanXMPFiles/XMPFilesCore.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"
#include "qelcore/FileSupport.h"

namespace fs = zereviz::filesupport;
using namespace TollanXMPFiles::detail;

namespace TollanXMPFiles::detail {

// Gives access to the XMP of one file through a handle, with writing put off until close. OpenFile
// detects the format, lets that format's handler parse the content, and keeps the source, the
// handler and the packet found in XMPFilesObject. PutXMP only obtains a write plan; CloseFile
// carries it out in place, by appending, or by a rewrite through a temporary file. Handlers read
// through FileSource, which repeats partial reads until the count is met or a read gives nothing,
// and whose size stays the one measured at construction. The write counter and the test hooks are
// shared by the whole process.
class FileSource final : public Source {
public:
    explicit FileSource(const fs::File& file) : mStream(file), mSize(mStream.Length()) {}
    uint64_t Size() const override { return mSize; }
    size_t ReadSome(uint64_t offset, void* buffer, size_t count) override;

private:
    fs::IPlatformByteStream mStream;
    uint64_t mSize;
};

size_t FileSource::ReadSome(uint64_t offset, void* buffer, size_t count)
{
    mStream.SetPosition(offset);
    size_t done = 0;
    while (done < count) {
        const size_t got = mStream.ReadBlock(static_cast<char*>(buffer) + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
} // namespace TollanXMPFiles::detail

// State behind one handle. The source and handler stay alive while the file is open, because
// planning a put and carrying out the plan both read the old content.
struct XMPFilesObject {
    bool open = false;
    std::string path;
    XMP_FileFormat format = kXMP_UnknownFile;
    XMP_OptionBits flags = 0;
    std::unique_ptr<FileSource> source;
    std::unique_ptr<Handler> handler;
    // Filled by the handler's Parse at open and replaced by PutXMP, so GetXMP reports the pending
    // packet before it is written.
    HeldXMP held;
    bool put = false;
    // Meaningful only when put is true.
    WritePlan plan;
};

namespace TollanXMPFiles {

namespace {

std::atomic<int> gInitCount{0};
std::atomic<uint64_t> gBytesWritten{0};
std::atomic<testing::WriteStep> gWriteFailure{testing::WriteStep::None};
// Guards gOpenHook, a std::function that cannot be read while another thread replaces it.
std::mutex gHookLock;
testing::OpenHook gOpenHook;

void FailAt(testing::WriteStep step)
{
    if (gWriteFailure.load() == step)
        throw XMP_Error(kXMPErr_WriteFailed, "write failure made by a test");
}

// The counter grows only after the stream has taken the bytes, so a write that throws is not
// counted.
void Write(fs::OPlatformByteStream& out, uint64_t at, const std::string& bytes)
{
    out.SetPosition(at);
    out.Write(bytes.data(), bytes.size());
    gBytesWritten += bytes.size();
}

XMPFilesObject& Checked(XMPFilesRef files)
{
    if (!files)
        throw XMP_Error(kXMPErr_BadObject, "null file object");
    return *files;
}

void RequireOpen(const XMPFilesObject& f, const char* call)
{
    if (!f.open)
        throw XMP_Error(kXMPErr_NotOpen, std::string(call) + " on a file object that is not open");
}

// Assigning a fresh object destroys the old source and handler and drops any plan, leaving the
// object ready for another OpenFile.
void Reset(XMPFilesObject& f) { f = XMPFilesObject(); }

// Writes the plan's regions, each over bytes the file already has, and
// pushes them to the disk by their range: no journal commit, which would
// wait on every pending write of the volume (seconds, right after gigabytes
// of video were written).
void WriteRegions(fs::OPlatformByteStream& out, const XMPFilesObject& f)
{
    // The flush covers one span from the lowest offset to the highest end, gaps included: 4 bytes
    // at 4 and 20 bytes at 100 give first 4, end 120 and a length of 116. With no regions end
    // stays 0 and the length passed is 0.
    uint64_t first = UINT64_MAX, end = 0;
    for (const Region& r : f.plan.regions) {
        Write(out, r.offset, r.bytes);
        first = std::min<uint64_t>(first, r.offset);
        end = std::max<uint64_t>(end, r.offset + r.bytes.size());
    }
    out.FlushRange(first, end > first ? end - first : 0);
}

void RunInPlace(XMPFilesObject& f)
{
    FailAt(testing::WriteStep::InPlace);
    fs::OPlatformByteStream out(fs::File(zereviz::utility::UTF8to16(f.path)));
    WriteRegions(out, f);
}

void RunAppend(XMPFilesObject& f)
{
    const uint64_t oldSize = f.source->Size();
    // The stream lives inside the try block, so it is destroyed before the handler below cuts the
    // file. With an old size of 1000 and a 300-byte tail, the tail takes offsets 1000 to 1299 and
    // the cut goes back to 1000.
    try {
        fs::OPlatformByteStream out(fs::File(zereviz::utility::UTF8to16(f.path)));
        // The tail and the file's new length are on the disk before the
        // patch makes the form claim them.
        Write(out, oldSize, f.plan.tail);
        out.Flush();
        FailAt(testing::WriteStep::AppendBeforePatch);
        WriteRegions(out, f);
    } catch (...) {
        // Before the patch the form still ends where it did: cut what was added.
        if (::truncate(f.path.c_str(), off_t(oldSize)) != 0) {
        }
        throw;
    }
}

void RunRewrite(XMPFilesObject& f)
{
    fs::SafeSave save(zereviz::utility::UTF8to16(f.path));
    // A temporary file that could not be made is reported by Commit; writing
    // would make it here, and leave it behind.
    if (!fs::File(save.GetTempFile()).Exists())
        save.Commit();
    {
        fs::OPlatformByteStream out(fs::File(save.GetTempFile()));
        std::vector<char> block(size_t(1) << 20);
        uint64_t at = 0;
        // Pieces are laid end to end, with at as the next output offset. A piece holds either its
        // own bytes or a range of the old file, which is still read through f.source.
        for (const Piece& p : f.plan.pieces) {
            if (!p.copy) {
                Write(out, at, p.bytes);
                at += p.bytes.size();
                continue;
            }
            // Copies through one 1 MiB block, so memory use does not grow with the file: a 2.5 MiB
            // piece takes two full blocks and a half one.
            for (uint64_t done = 0; done < p.length;) {
                const size_t n = size_t(std::min<uint64_t>(block.size(), p.length - done));
                f.source->Read(p.from + done, block.data(), n, "file being copied");
                out.SetPosition(at);
                out.Write(block.data(), n);
                gBytesWritten += n;
                at += n;
                done += n;
            }
        }
    }
    // The output stream ended with the block above, so it no longer holds the temporary file when
    // the commit runs.
    save.Commit();
}

void RunPlan(XMPFilesObject& f)
{
    // Only file_exception is translated to kXMPErr_WriteFailed; an XMP_Error, such as the one
    // FailAt throws, passes through with its own code.
    try {
        switch (f.plan.kind) {
        case WritePlan::Kind::InPlace: RunInPlace(f); break;
        case WritePlan::Kind::Append: RunAppend(f); break;
        case WritePlan::Kind::Rewrite: RunRewrite(f); break;
        }
    } catch (const fs::file_exception& e) {
        throw XMP_Error(kXMPErr_WriteFailed, std::string("writing the file failed: ") + e.what());
    }
}

} // namespace

namespace core {

bool Initialize(XMP_OptionBits options)
{
    (void)options;
    ++gInitCount;
    return true;
}

void Terminate()
{
    int n = gInitCount.load();
    // A failed exchange reloads n, so the count never drops below zero. If two threads both read
    // 1, one stores 0, and the other reloads 0 and stops.
    while (n > 0 && !gInitCount.compare_exchange_weak(n, n - 1)) {
    }
}

int InitializeCount() { return gInitCount.load(); }

XMP_FileFormat CheckFileFormat(const char* path)
{
    // Failures to open or read count as an unknown format, and a null path is treated as an empty
    // one.
    try {
        const fs::File file(zereviz::utility::UTF8to16(path ? path : ""));
        if (!file.Exists())
            return kXMP_UnknownFile;
        FileSource source(file);
        return DetectFormat(source);
    } catch (const std::exception&) {
        return kXMP_UnknownFile;
    }
}

// Builds a handler and discards it, so the answer always agrees with MakeHandler.
bool HasHandler(XMP_FileFormat format) { return MakeHandler(format) != nullptr; }

XMPFilesRef NewFiles() { return new XMPFilesObject(); }

void DeleteFiles(XMPFilesRef files) { delete files; }

bool OpenFile(XMPFilesRef files, const char* path, XMP_FileFormat format, XMP_OptionBits flags)
{
    XMPFilesObject& f = Checked(files);
    const std::string name = path ? path : "";
    {
        // The hook runs with the lock held, so it must not call OpenFile, CheckFileFormat aside,
        // or SetOpenHook itself.
        std::lock_guard<std::mutex> lock(gHookLock);
        if (gOpenHook)
            gOpenHook(name, format, flags);
    }
    if (f.open)
        throw XMP_Error(kXMPErr_BadParam, "OpenFile on a file object that is already open");
    Reset(f);
    if (name.empty())
        throw XMP_Error(kXMPErr_BadParam, "OpenFile without a path");
    const fs::File file(zereviz::utility::UTF8to16(name));
    std::unique_ptr<FileSource> source;
    try {
        if (!file.Exists())
            throw XMP_Error(kXMPErr_NoFile, "no such file: " + name);
        source = std::make_unique<FileSource>(file);
        if (flags & kXMPFiles_OpenForUpdate) {
            // Opening for writing does not change the file until bytes are written.
            fs::OPlatformByteStream probe(file);
        }
    } catch (const fs::file_exception& e) {
        // A source that already exists means reading worked and the write probe failed, hence
        // kXMPErr_FilePermission; a failure before that is kXMPErr_NoFile.
        throw XMP_Error((flags & kXMPFiles_OpenForUpdate) && source ? kXMPErr_FilePermission : kXMPErr_NoFile,
                        std::string("cannot open ") + name + ": " + e.what());
    }
    const XMP_FileFormat found = DetectFormat(*source);
    // A given format is only a condition on the detected one, never a replacement for it.
    if (found == kXMP_UnknownFile || (format != kXMP_UnknownFile && format != found))
        return false;
    std::unique_ptr<Handler> handler = MakeHandler(found);
    if (!handler)
        return false;
    HeldXMP held;
    try {
        held = handler->Parse(*source);
    } catch (const fs::file_exception& e) {
        throw XMP_Error(kXMPErr_NoFile, std::string("cannot read ") + name + ": " + e.what());
    }
    // Results are kept in locals until parsing has succeeded, and open is set last, so a damaged
    // file leaves the object closed.
    f.path = name;
    f.format = found;
    f.flags = flags;
    f.source = std::move(source);
    f.handler = std::move(handler);
    f.held = std::move(held);
    f.open = true;
    return true;
}

void CloseFile(XMPFilesRef files, XMP_OptionBits flags)
{
    (void)flags;
    XMPFilesObject& f = Checked(files);
    RequireOpen(f, "CloseFile");
    try {
        // Without a put nothing is written. The plan must run before Reset, since it needs the
        // source and the path.
        if (f.put)
            RunPlan(f);
    } catch (...) {
        // A failed write closes the object too and drops the plan; a second CloseFile then throws
        // kXMPErr_NotOpen instead of retrying.
        Reset(f);
        throw;
    }
    Reset(f);
}

bool GetXMP(XMPFilesRef files, XMPMetaRef object, std::string* packet, XMP_PacketInfo* info)
{
    XMPFilesObject& f = Checked(files);
    RequireOpen(f, "GetXMP");
    if (!f.held.found)
        return false;
    if (object) {
        TollanXMP::core::ParseFromBuffer(object, f.held.packet.data(), XMP_StringLen(f.held.packet.size()), 0);
        // The extended part is parsed into an object of its own and merged into the caller's. The
        // HasExtendedXMP property that refers to it is then deleted, as the merged object is
        // complete without it.
        if (!f.held.extended.empty()) {
            XMPMetaRef extended = TollanXMP::core::NewObject();
            try {
                TollanXMP::core::ParseFromBuffer(extended, f.held.extended.data(),
                                                 XMP_StringLen(f.held.extended.size()), 0);
                TollanXMP::core::AppendProperties(extended, object, 1);
            } catch (...) {
                XMPMeta_DecrementRefCount(extended);
                throw;
            }
            XMPMeta_DecrementRefCount(extended);
            TollanXMP::core::DeleteProperty(object, kXMP_NS_XMP_Note, "xmpNote:HasExtendedXMP");
        }
    }
    // The text is the main packet alone; an extended part reaches the caller only through object.
    if (packet)
        *packet = f.held.packet;
    if (info) {
        *info = f.held.info;
        info->writeable = info->writeable && (f.flags & kXMPFiles_OpenForUpdate);
    }
    return true;
}

bool CanPutXMP(XMPFilesRef files)
{
    const XMPFilesObject& f = Checked(files);
    // A closed object gives false here, where PutXMP would throw; a null handle throws in both.
    return f.open && (f.flags & kXMPFiles_OpenForUpdate);
}

void PutXMP(XMPFilesRef files, XMPMetaRef object)
{
    XMPFilesObject& f = Checked(files);
    RequireOpen(f, "PutXMP");
    if (!(f.flags & kXMPFiles_OpenForUpdate))
        throw XMP_Error(kXMPErr_NotOpen, "PutXMP on a file opened for reading");
    if (!object)
        throw XMP_Error(kXMPErr_BadParam, "PutXMP without an object");
    HeldXMP held;
    // Planning happens now, so a refusal reaches the caller here and not at close. The stored plan
    // and packet change only once the new plan is accepted: a refused put leaves an earlier one
    // pending, and an accepted one replaces it.
    WritePlan plan = f.handler->Plan(*f.source, object, held);
    if (plan.kind == WritePlan::Kind::Rewrite && !(f.flags & kXMPFiles_OptimizeFileLayout))
        throw XMP_Error(kXMPErr_NoRoom,
                        "the packet needs the file rewritten, which kXMPFiles_OptimizeFileLayout allows");
    f.plan = std::move(plan);
    f.held = std::move(held);
    f.put = true;
}

bool GetFileInfo(XMPFilesRef files, std::string* path, XMP_OptionBits* flags, XMP_FileFormat* format)
{
    const XMPFilesObject& f = Checked(files);
    // When nothing is open the output arguments are left untouched.
    if (!f.open)
        return false;
    if (path)
        *path = f.path;
    if (flags)
        *flags = f.flags;
    if (format)
        *format = f.format;
    return true;
}

} // namespace core

namespace testing {

void SetOpenHook(OpenHook hook)
{
    std::lock_guard<std::mutex> lock(gHookLock);
    gOpenHook = std::move(hook);
}

void SetWriteFailure(WriteStep step) { gWriteFailure = step; }

uint64_t BytesWritten() { return gBytesWritten.load(); }

} // namespace testing

} // namespace TollanXMPFiles
