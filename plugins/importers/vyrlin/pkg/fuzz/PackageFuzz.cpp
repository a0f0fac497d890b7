// Fuzz targets of the package library, chosen by PKG_FUZZ_KIND:
// 1 a whole package (end records, Zip64, central and local headers, every
// entry read), 2 one deflated entry's data, 3 entry paths, 4 the
// properties file through the tests' SAX parser.
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

#include "../tests/XercesPkgParser.h"
#include "pkg/Pkg.h"

namespace {

// The archive goes through a real file; it is removed when the process ends.
struct ScratchFile {
    // The process id keeps fuzzers that run side by side from overwriting each other's archive.
    std::string path = "/tmp/pkg-fuzz-" + std::to_string(::getpid()) + ".zip";
    ~ScratchFile() { std::remove(path.c_str()); }
};

// The local static is built on the first call and destroyed at process exit, so every input of a
// run reuses one path and the file goes away once.
std::string TempFile()
{
    static const ScratchFile file;
    return file.path;
}

// Mode "wb" empties the file first, so a short input leaves no tail of a longer one before it.
void WriteFile(const std::string& path, const std::string& bytes)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Walks the entries from the package's iterator, skips those that are not files, and reads the
// rest in 4096-byte blocks.
void ReadAll(pkg::Package& p)
{
    for (auto it = p.CreateIterator(nullptr, ""); it->IsValid(); it->Next()) {
        auto entry = it->Current();
        if (entry->GetType() != pkg::kEntryFile)
            continue;
        // The try block sits inside the loop, so a damaged entry ends only its own read and the
        // next one still gets its turn. Exceptions from the iterator itself leave this function.
        try {
            auto s = entry->AsFile()->OpenStream(pkg::kModeIn, false);
            char buf[4096];
            size_t total = 0;
            // A short last block makes read fail although bytes arrived, hence the gcount test:
            // 5000 bytes come as 4096, then 904, and a third read of 0 ends the loop.
            while (s->read(buf, sizeof buf) || s->gcount() > 0) {
                total += size_t(s->gcount());
                // Caps the work at just over 8 MiB per entry, since a tiny input can inflate to a
                // huge one.
                if (total > (8u << 20))
                    break;
            }
            s->seekg(std::streamoff(total / 2));
            s->read(buf, 16);
        } catch (const pkg::PackageException&) {
        }
    }
}

// Low byte first, as zip fields are stored: 0x1234 becomes 34 12.
void Put16(std::string& s, uint16_t v) { s.append({char(v), char(v >> 8)}); }
void Put32(std::string& s, uint32_t v)
{
    Put16(s, uint16_t(v));
    Put16(s, uint16_t(v >> 16));
}

// A one-entry archive whose deflated data is the input.
std::string DeflatedArchive(const uint8_t* data, size_t size)
{
    std::string z;
    // The claimed unpacked size grows with the input, 100 bytes giving 816, and stops at 1 MiB
    // from 131070 bytes on.
    const uint32_t declared = uint32_t(std::min<size_t>(size * 8 + 16, 1u << 20));
    Put32(z, 0x04034b50), Put16(z, 20), Put16(z, 0), Put16(z, 8), Put32(z, 0), Put32(z, 0);
    Put32(z, uint32_t(size)), Put32(z, declared), Put16(z, 1), Put16(z, 0);
    z += 'd';
    z.append(reinterpret_cast<const char*>(data), size);
    // The central directory starts here, at 31 + size: a 30-byte local header, the one-byte name,
    // then the data. It must be taken before the next record is appended.
    const uint32_t at = uint32_t(z.size());
    Put32(z, 0x02014b50), Put16(z, 20), Put16(z, 20), Put16(z, 0), Put16(z, 8), Put32(z, 0), Put32(z, 0);
    Put32(z, uint32_t(size)), Put32(z, declared), Put16(z, 1), Put16(z, 0), Put16(z, 0), Put16(z, 0), Put16(z, 0);
    Put32(z, 0), Put32(z, 0);
    z += 'd';
    // 47 bytes, a 46-byte central record plus the name.
    const uint32_t dirSize = uint32_t(z.size()) - at;
    Put32(z, 0x06054b50), Put32(z, 0), Put16(z, 1), Put16(z, 1), Put32(z, dirSize), Put32(z, at), Put16(z, 0);
    return z;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        switch (PKG_FUZZ_KIND) {
        case 1:
        case 2: {
            const std::string path = TempFile();
            WriteFile(path, PKG_FUZZ_KIND == 1 ? bytes : DeflatedArchive(data, size));
            auto p = pkg::GetZipPackageFactory()->OpenPackage(path, pkg::kModeIn, nullptr, nullptr, nullptr);
            ReadAll(*p);
            p->ClosePackage();
            break;
        }
        case 3: {
            const std::string a = pkg::NormalizePath(bytes, false);
            const std::string b = pkg::NormalizePath(bytes, true);
            // An empty input has already thrown, so here both results must hold text and may
            // exceed the input by one byte at most.
            if (a.empty() || b.empty() || a.size() > bytes.size() + 1 || b.size() > bytes.size() + 1)
                __builtin_trap();
            break;
        }
        case 4: {
            static pkgtest::XercesPkgParser parser;
            const std::string path = TempFile();
            auto p = pkg::GetZipPackageFactory()->OpenPackage(path, pkg::kModeOut | pkg::kModeTrunc, nullptr, nullptr,
                                                              nullptr);
            pkg::PkgPropertyMgr<pkg::Ctx> manager(p.get(), &parser);
            pkg::PkgPropertyMgr<pkg::Ctx>::MyEventHandler handler(manager);
            std::istringstream in(bytes);
            parser.SetEventHandler(&handler);
            parser.Parse(in);
            parser.Finish();
            // The parser is static but the handler dies with this block, so the pointer is
            // withdrawn first.
            parser.SetEventHandler(nullptr);
            break;
        }
        }
    } catch (const pkg::PackageException&) {
    }
    return 0;
}
