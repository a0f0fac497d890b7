#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <unistd.h>

namespace fontlibs_test {

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

std::string Fixture(const std::string& name) { return std::string(FONTLIBS_FIXTURES) + "/" + name; }

int RunCommand(const std::string& cmd, std::string* out)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out)
            out->append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string TempDir()
{
    namespace fs = std::filesystem;
    // Every folder handed out is removed when the process ends.
    static struct Folders {
        std::vector<fs::path> made;
        ~Folders()
        {
            std::error_code ec;
            for (const auto& p : made)
                fs::remove_all(p, ec);
        }
    } folders;
    fs::path p = fs::temp_directory_path() /
                 ("fontlibs-test-" + std::to_string(getpid()) + "-" + std::to_string(folders.made.size() + 1));
    fs::remove_all(p);
    fs::create_directories(p);
    folders.made.push_back(p);
    return p.string();
}

namespace {

struct BlockHeader {
    size_t size;
    size_t pad;
};

void* Manage(FontMemoryCallbacks* cb, void* old, size_t size)
{
    auto* m = static_cast<TestMemory*>(cb->ctx);
    if (size == 0) {
        if (old) {
            std::free(static_cast<BlockHeader*>(old) - 1);
            --m->live;
        }
        return nullptr;
    }
    if (m->failAfter >= 0 && m->allocations >= m->failAfter)
        return nullptr;
    void* raw = old ? std::realloc(static_cast<BlockHeader*>(old) - 1, size + sizeof(BlockHeader))
                    : std::malloc(size + sizeof(BlockHeader));
    if (!raw)
        return nullptr;
    auto* h = static_cast<BlockHeader*>(raw);
    h->size = size;
    if (!old)
        ++m->live;
    ++m->allocations;
    return h + 1;
}

TestStreams* Self(FontStreamCallbacks* cb) { return static_cast<TestStreams*>(cb->direct_ctx); }

FontStream* CbOpen(FontStreamCallbacks* cb, int id, size_t)
{
    TestStreams* t = Self(cb);
    if (t->ShouldFail(TestStreams::Open, id))
        return nullptr;
    auto& s = t->streams[id];
    if (!s) {
        s = std::make_unique<MemStream>();
        s->id = id;
    }
    s->open = true;
    s->pos = 0;
    return reinterpret_cast<FontStream*>(s.get());
}

MemStream* M(FontStream* s) { return reinterpret_cast<MemStream*>(s); }

int CbSeek(FontStreamCallbacks* cb, FontStream* s, long offset)
{
    if (Self(cb)->ShouldFail(TestStreams::Seek, M(s)->id) || offset < 0)
        return -1;
    M(s)->pos = (size_t)offset;
    return 0;
}

long CbTell(FontStreamCallbacks* cb, FontStream* s)
{
    if (Self(cb)->ShouldFail(TestStreams::Tell, M(s)->id))
        return -1;
    return (long)M(s)->pos;
}

size_t CbRead(FontStreamCallbacks* cb, FontStream* s, char** ptr)
{
    TestStreams* t = Self(cb);
    MemStream* m = M(s);
    if (t->ShouldFail(TestStreams::Read, m->id))
        return 0;
    if (m->pos >= m->data.size())
        return 0;
    size_t n = m->data.size() - m->pos;
    size_t bs = m->blockSize ? m->blockSize : t->blockSize;
    if (bs && n > bs)
        n = bs;
    *ptr = reinterpret_cast<char*>(m->data.data() + m->pos);
    m->pos += n;
    return n;
}

size_t CbWrite(FontStreamCallbacks* cb, FontStream* s, size_t count, const char* bytes)
{
    MemStream* m = M(s);
    if (Self(cb)->ShouldFail(TestStreams::Write, m->id))
        return 0;
    if (m->pos + count > m->data.size())
        m->data.resize(m->pos + count);
    std::memcpy(m->data.data() + m->pos, bytes, count);
    m->pos += count;
    return count;
}

int CbClose(FontStreamCallbacks* cb, FontStream* s)
{
    MemStream* m = M(s);
    if (Self(cb)->ShouldFail(TestStreams::Close, m->id))
        return -1;
    m->open = false;
    return 0;
}

} // namespace

TestMemory::TestMemory()
{
    cb.ctx = this;
    cb.manage = &Manage;
}
TestStreams::TestStreams()
{
    std::memset(&cb, 0, sizeof cb);
    cb.direct_ctx = this;
    cb.open = &CbOpen;
    cb.seek = &CbSeek;
    cb.tell = &CbTell;
    cb.read = &CbRead;
    cb.write = &CbWrite;
    cb.close = &CbClose;
}

void TestStreams::Set(int id, const Bytes& data)
{
    auto& s = streams[id];
    if (!s) {
        s = std::make_unique<MemStream>();
        s->id = id;
    }
    s->data = data;
    s->pos = 0;
}

Bytes& TestStreams::Data(int id)
{
    auto& s = streams[id];
    if (!s) {
        s = std::make_unique<MemStream>();
        s->id = id;
    }
    return s->data;
}

std::string TestStreams::Text(int id)
{
    Bytes& b = Data(id);
    return std::string(b.begin(), b.end());
}

MemStream* TestStreams::Get(int id)
{
    auto it = streams.find(id);
    return it == streams.end() ? nullptr : it->second.get();
}

bool TestStreams::ShouldFail(Op op, int id)
{
    if (failOp != op || (failId != -1 && failId != id))
        return false;
    return calls++ >= failAfter;
}

} // namespace fontlibs_test
