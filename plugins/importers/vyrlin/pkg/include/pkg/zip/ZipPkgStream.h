// Entry data as a standard iostream: the buffer moves bytes between the
// caller and the package file (inflating), the update target (deflating)
// or the entry's temporary file. Reading never inflates past the entry's
// declared size.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <streambuf>

#include <zlib.h>

#include "pkg/PackageException.h"
#include "pkg/PkgInterfaces.h"

namespace pkg::zip {

// Moves an entry's bytes between a standard stream and a package file, plain or through raw
// deflate. ZipPkgStream owns a ZipPkgStreamBuf, which in turn owns the ZipPkgStreamData that keeps
// the file, the byte range and the zlib state. Reads go from underflow or xsgetn to Read, which
// either copies stored bytes or refills an input buffer and inflates. Write deflates or copies,
// and Close has to follow the last write because the tail of the deflated data comes out there.
// The stream reports failures as exceptions until it is closed, when it lets go of its buffer.
template <class C>
class ZipPkgFile;

// The product is widened to size_t before multiplying, and a failed allocation returns null, which
// zlib turns into an error code. An exception must not unwind through zlib's C code.
inline voidpf PkgZAlloc(voidpf, uInt items, uInt size) { return ::operator new(size_t(items) * size, std::nothrow); }
inline void PkgZFree(voidpf, voidpf address) { ::operator delete(address); }

// Where an entry's bytes are and how they are coded.
template <class C>
class ZipPkgStreamData {
public:
    static constexpr size_t kBufferSize = 4096;

    ZipPkgStreamData() = default;
    // The inflater's next_in can point into this object's own inputBuffer, so a copied object
    // would read from the wrong buffer and end the same coder twice.
    ZipPkgStreamData(const ZipPkgStreamData&) = delete;
    ZipPkgStreamData& operator=(const ZipPkgStreamData&) = delete;
    virtual ~ZipPkgStreamData() { EndCoders(); }

    std::shared_ptr<IPkgFSFile<C>> file;
    int32_t method = 0;
    bool startsAtZero = false;
    // Absolute positions in the file. With a coder in use they count coded bytes, so they don't
    // follow the caller's position in the plain data.
    int64_t start = 0, current = 0, end = 0;
    uint8_t inputBuffer[kBufferSize];
    std::unique_ptr<z_stream> inflater, deflater;
    // These outlive a single call: once a coder has reported something other than Z_OK, Read and
    // Write stop feeding it.
    int lastInflateResult = Z_OK, lastDeflateResult = Z_OK;
    // Inflated bytes so far and the most the entry may give.
    uint64_t produced = 0;
    uint64_t limit = std::numeric_limits<uint64_t>::max();
    // Set once deflate has accepted a byte. Close finishes the stream only in that case, so an
    // entry that got no data gets no bytes from the deflater, not even an empty deflate block.
    bool deflaterFed = false;

    void InitInflate()
    {
        inflater = std::make_unique<z_stream>();
        std::memset(inflater.get(), 0, sizeof(z_stream));
        inflater->zalloc = PkgZAlloc;
        inflater->zfree = PkgZFree;
        // Negative window bits select raw deflate data with a 32 KB window, without zlib header or
        // checksum, as zip entries store it.
        if (inflateInit2(inflater.get(), -15) != Z_OK) {
            inflater.reset();
            throw PackageException(kPkgErrDecompress);
        }
        lastInflateResult = Z_OK;
    }
    void InitDeflate()
    {
        deflater = std::make_unique<z_stream>();
        std::memset(deflater.get(), 0, sizeof(z_stream));
        deflater->zalloc = PkgZAlloc;
        deflater->zfree = PkgZFree;
        // The arguments are default level, deflate method, raw 32 KB window, highest memory level
        // and default strategy.
        if (deflateInit2(deflater.get(), -1, 8, -15, 9, 0) != Z_OK) {
            deflater.reset();
            throw PackageException(kPkgErrCompress);
        }
        lastDeflateResult = Z_OK;
    }

    size_t Read(char* buffer, size_t count)
    {
        if (count == 0)
            return 0;
        // Without an inflater the entry's bytes are handed over as they are, bounded by end.
        if (!inflater) {
            if (current >= end)
                return 0;
            const size_t n =
                size_t(std::min<int64_t>(int64_t(std::min<size_t>(count, size_t(INT64_MAX))), end - current));
            // Seeking before each read makes current decide where bytes come from, whatever
            // position another holder of the shared file left behind.
            if (file->IsSeekable())
                file->Seek(current, 0);
            const size_t got = file->Read(buffer, n);
            current += int64_t(got);
            return got;
        }
        // One byte more than the entry may still give shows a stream that
        // would run past its declared size.
        const uint64_t room = limit - std::min(limit, produced);
        // With limit 100, produced 95 and a large count, room is 5 and want is 6: a sixth byte
        // lifts produced to 101 and the check below throws. At exactly 100 it still asks for one
        // byte, which lets inflate reach its end mark. An unlimited room is kept as is, since
        // adding 1 would wrap to 0.
        const size_t want =
            size_t(std::min<uint64_t>(count, room == std::numeric_limits<uint64_t>::max() ? room : room + 1));
        z_stream& z = *inflater;
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        // avail_out is narrower than size_t, so one call gives at most 1 GiB; xsgetn calls again
        // for the rest.
        z.avail_out = uInt(std::min<size_t>(want, 0x40000000));
        const uInt asked = z.avail_out;
        for (;;) {
            // The end of the stream is tested before the error check because Z_STREAM_END is not
            // Z_OK and would otherwise throw.
            if (z.avail_out == 0 || lastInflateResult == Z_STREAM_END)
                break;
            if (lastInflateResult != Z_OK)
                throw PackageException(kPkgErrDecompress);
            // Input left from an earlier call is used up first; refilling sooner would overwrite
            // bytes that next_in still points to.
            if (z.avail_in == 0 && current < end) {
                const size_t n = size_t(std::min<int64_t>(int64_t(kBufferSize), end - current));
                if (file->IsSeekable())
                    file->Seek(current, 0);
                const size_t got = file->Read(inputBuffer, n);
                current += int64_t(got);
                // With current at end there is no further refill. If inflate then still needs
                // input it reports Z_BUF_ERROR, and the next pass throws.
                if (got < n)
                    current = end; // the file ends before the entry does
                z.next_in = inputBuffer;
                z.avail_in = uInt(got);
            }
            lastInflateResult = inflate(&z, Z_NO_FLUSH);
        }
        const size_t got = asked - z.avail_out;
        produced += got;
        if (produced > limit)
            throw PackageException(kPkgErrDecompress);
        return got;
    }

    // Bytes accepted; fewer than given only after a deflate error.
    size_t Write(const char* bytes, size_t count)
    {
        if (!deflater) {
            if (file->IsSeekable())
                file->Seek(current, 0);
            // Stored data goes straight to the file, and end only grows, so overwriting earlier
            // bytes after a seek doesn't shorten the entry.
            file->Write(bytes, count);
            current += int64_t(count);
            end = std::max(end, current);
            return count;
        }
        z_stream& z = *deflater;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
        z.avail_in = uInt(count);
        uint8_t out[kBufferSize];
        // The loop ends when the input is consumed, not when all output is out. Deflate may hold
        // data back until a later call or until Close.
        while (z.avail_in > 0) {
            if (lastDeflateResult != Z_OK)
                break;
            z.next_out = out;
            z.avail_out = kBufferSize;
            lastDeflateResult = deflate(&z, Z_NO_FLUSH);
            // The output is written before the next pass reuses the buffer.
            PutOut(out, kBufferSize - z.avail_out);
        }
        const size_t accepted = count - z.avail_in;
        deflaterFed = deflaterFed || accepted > 0;
        return accepted;
    }

    // Ends the coders; a failed finish or end throws 30.
    void Close()
    {
        bool failed = false;
        if (inflater) {
            inflateEnd(inflater.get());
            inflater.reset();
        }
        if (deflater) {
            z_stream& z = *deflater;
            // Finishing repeats with no input until Z_STREAM_END, because the remaining output may
            // need more than one 4096-byte buffer.
            if (deflaterFed && lastDeflateResult == Z_OK) {
                uint8_t out[kBufferSize];
                int r = Z_OK;
                do {
                    z.next_in = nullptr;
                    z.avail_in = 0;
                    z.next_out = out;
                    z.avail_out = kBufferSize;
                    r = deflate(&z, Z_FINISH);
                    if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR)
                        break;
                    PutOut(out, kBufferSize - z.avail_out);
                } while (r != Z_STREAM_END);
                failed = r != Z_STREAM_END;
            } else if (lastDeflateResult != Z_OK) {
                failed = true;
            }
            int e = deflateEnd(&z);
            // deflateEnd reports Z_DATA_ERROR when it discards unfinished data. That is no failure
            // if nothing was fed, and after a failed finish it adds nothing new.
            if (e == Z_DATA_ERROR && !deflaterFed)
                e = Z_OK;
            if (e != Z_OK && !(e == Z_DATA_ERROR && failed))
                failed = true;
            deflater.reset();
        }
        // Thrown last, after both coders are released and reset, so the destructor doesn't end
        // them a second time.
        if (failed)
            throw PackageException(kPkgErrClose);
    }

    // Frees the coders without flushing, so deflated data still pending is dropped. Resetting the
    // pointers makes a repeated call harmless.
    void EndCoders()
    {
        if (inflater)
            inflateEnd(inflater.get());
        if (deflater)
            deflateEnd(deflater.get());
        inflater.reset();
        deflater.reset();
    }

private:
    // Appends coded bytes at current and moves it on; Write and Close both send deflate output
    // through here.
    void PutOut(const uint8_t* bytes, size_t n)
    {
        if (n == 0)
            return;
        if (file->IsSeekable())
            file->Seek(current, 0);
        file->Write(bytes, n);
        current += int64_t(n);
        end = std::max(end, current);
    }
};

template <class C>
class ZipPkgStreamBuf : public std::basic_streambuf<char> {
public:
    using pos_type = std::basic_streambuf<char>::pos_type;
    using off_type = std::basic_streambuf<char>::off_type;
    using int_type = std::basic_streambuf<char>::int_type;

    ZipPkgStreamBuf(ZipPkgFile<C>* entry, int32_t mode, bool raw, bool useTemp);
    ~ZipPkgStreamBuf() override = default;

    void Close();

    ZipPkgFile<C>* entry;
    int32_t mode;
    bool raw;
    bool isOpen = true;
    bool useTemp;
    bool switchedToCopy = false;
    bool headerWritten = false;
    // The first 4 bytes keep characters already read for putback, and the last 6 take new data.
    char getArea[10];
    // Counts bytes fetched from data, including those still unread in the get area;
    // CurrentPosition subtracts these.
    int64_t position = 0;
    int64_t size = 0;
    ZipPkgStreamData<C> data;

protected:
    int_type underflow() override
    {
        if (gptr() && gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (!isOpen || !(mode & kModeIn))
            return traits_type::eof();
        // Up to 4 characters just before gptr survive the refill, right-aligned in front of the
        // new data. The ranges can overlap after a short read, hence memmove.
        const size_t keep = gptr() ? std::min<size_t>(4, size_t(gptr() - eback())) : 0;
        if (keep)
            std::memmove(getArea + 4 - keep, gptr() - keep, keep);
        const size_t n = data.Read(getArea + 4, 6);
        if (n == 0) {
            setg(getArea + 4 - keep, getArea + 4, getArea + 4);
            return traits_type::eof();
        }
        position += int64_t(n);
        setg(getArea + 4 - keep, getArea + 4, getArea + 4 + n);
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override
    {
        if (n <= 0)
            return 0;
        std::streamsize done = 0;
        if (gptr() && gptr() < egptr()) {
            done = std::min<std::streamsize>(n, egptr() - gptr());
            std::memcpy(s, gptr(), size_t(done));
            gbump(int(done));
        }
        if (done < n && isOpen && (mode & kModeIn)) {
            std::streamsize fetched = 0;
            // Read may give less than asked, so only a result of 0 ends the loop.
            while (done + fetched < n) {
                const size_t got = data.Read(s + done + fetched, size_t(n - done - fetched));
                if (got == 0)
                    break;
                fetched += std::streamsize(got);
            }
            position += fetched;
            done += fetched;
            if (fetched > 0) {
                // Large reads bypass the get area, so the last bytes delivered are copied back for
                // putback. With 2 bytes from the get area and 1 fetched, done and k are both 3.
                const size_t k = size_t(std::min<std::streamsize>(4, done));
                std::memcpy(getArea + 4 - k, s + done - std::streamsize(k), k);
                setg(getArea + 4 - k, getArea + 4, getArea + 4);
            }
        }
        return done;
    }

    int_type overflow(int_type c) override
    {
        // There is no buffered output to flush here, and 0 differs from eof, so the call counts as
        // success.
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return 0;
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override;

    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
        const int64_t here = CurrentPosition();
        // Asking for the current position, as tellg does, returns here and doesn't trigger the
        // switch to random access.
        if ((direction == std::ios_base::beg && offset == here) || (direction == std::ios_base::cur && offset == 0))
            return Result(here);
        int64_t target = 0;
        bool overflow = false;
        if (direction == std::ios_base::beg)
            target = offset;
        else if (direction == std::ios_base::cur)
            overflow = __builtin_add_overflow(here, int64_t(offset), &target);
        else if (direction == std::ios_base::end)
            overflow = __builtin_add_overflow(size, int64_t(offset), &target);
        else
            throw PackageException(kPkgErrBadArgument);
        if (overflow || target < 0)
            return pos_type(off_type(-1));
        // The switch comes first because SeekTo works out data.current from data.start as it
        // stands afterwards.
        SwitchToRandomAccess();
        return SeekTo(target);
    }
    pos_type seekpos(pos_type target, std::ios_base::openmode) override
    {
        if (int64_t(target) == CurrentPosition())
            return Result(int64_t(target));
        SwitchToRandomAccess();
        return SeekTo(int64_t(target));
    }

private:
    // After a first fetch of 6 bytes position is 6; once 2 are consumed, 4 remain unread and the
    // result is 2.
    int64_t CurrentPosition() const { return position - (gptr() ? int64_t(egptr() - gptr()) : 0); }
    // Positions above 2147483647 are reported as -1.
    static pos_type Result(int64_t at)
    {
        return at >= 0 && at <= std::numeric_limits<int32_t>::max() ? pos_type(off_type(at)) : pos_type(off_type(-1));
    }
    pos_type SeekTo(int64_t target)
    {
        if (target < 0)
            return pos_type(off_type(-1));
        if (target == CurrentPosition())
            return Result(target);
        // Position, file offset and get area change together: an emptied get area makes
        // CurrentPosition equal target and drops characters kept from the old place.
        position = target;
        data.current = data.start + target;
        setg(getArea + 4, getArea + 4, getArea + 4);
        return Result(target);
    }
    void SwitchToRandomAccess();
};

template <class C>
class ZipPkgStream : public IPkgStream<C> {
public:
    ZipPkgStream(ZipPkgFile<C>* entry, int32_t mode, bool raw, bool useTemp) : mBuf(entry, mode, raw, useTemp)
    {
        // Setting the buffer clears the stream's error state, so turning on exceptions afterwards
        // can't throw at once for an old badbit.
        this->rdbuf(&mBuf);
        // Failures of the package library reach the caller as its exceptions.
        this->exceptions(std::ios_base::badbit);
    }
    ~ZipPkgStream() override
    {
        // A destructor must not throw, so a failed close is lost here; callers that need to know
        // of it call Close themselves.
        try {
            Close();
        } catch (...) {
        }
    }
    void Close() override
    {
        if (!mBuf.isOpen)
            return;
        // Detaching the buffer sets badbit, which would throw while the exception mask is on. The
        // mask is therefore cleared before either rdbuf(nullptr).
        this->exceptions(std::ios_base::goodbit);
        try {
            mBuf.Close();
        } catch (...) {
            this->rdbuf(nullptr);
            throw;
        }
        this->rdbuf(nullptr);
    }
    std::shared_ptr<IPkgFile<C>> GetEntryFile() override;
    ZipPkgStreamBuf<C>& Buffer() { return mBuf; }

private:
    ZipPkgStreamBuf<C> mBuf;
};

} // namespace pkg::zip
