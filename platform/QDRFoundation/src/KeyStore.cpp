#include "KeyStore.h"

#include <cerrno>
#include <charconv>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace QDR::keystore {

using zereviz::UTF16String;
namespace fs = zereviz::filesupport;

namespace {

// The user root is this user's hive: a new store file is owner-only, as is a
// folder made for it. Files and folders that exist keep their mode.
void SaveStore(int32_t root, const UTF16String& file, const std::string& bytes)
{
    struct stat st {};
    const std::string path = zereviz::utility::UTF16to8(file);
    const bool isNew = ::lstat(path.c_str(), &st) != 0;
    fs::SafeSaveBytes(file, bytes);
    if (isNew && root == kRegistryRoot_User)
        (void)::chmod(path.c_str(), 0600);
}

constexpr std::string_view kMagic = "QVTKeyStore 1";
// A store beyond this is not ours; refuse it rather than exhaust memory.
constexpr uint64_t kMaxStoreBytes = 256ull << 20;

void PercentEncode(std::string_view in, std::string& out)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '=';
    for (unsigned char c : in) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool PercentDecode(std::string_view in, std::string& out)
{
    if (in.empty() || in[0] != '=')
        return false;
    out.clear();
    for (size_t i = 1; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size())
            return false;
        int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

void SerializeNode(const Node& node, const std::string& path, bool isRoot, std::string& out)
{
    if (isRoot || !node.values.empty() || node.children.empty()) {
        out += "K ";
        PercentEncode(path, out);
        out += '\n';
    }
    for (const auto& [folded, v] : node.values) {
        out += "V ";
        switch (v.type) {
        case RegistryValueType::UInt32:
            out += "d ";
            PercentEncode(zereviz::utility::UTF16to8(v.name), out);
            out += ' ';
            out += std::to_string(v.number);
            break;
        case RegistryValueType::String:
            out += "s ";
            PercentEncode(zereviz::utility::UTF16to8(v.name), out);
            out += ' ';
            PercentEncode(zereviz::utility::UTF16to8(v.text), out);
            break;
        default: {
            static const char kHex[] = "0123456789abcdef";
            out += "b ";
            PercentEncode(zereviz::utility::UTF16to8(v.name), out);
            out += " =";
            for (uint8_t b : v.bytes) {
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            break;
        }
        }
        out += '\n';
    }
    for (const auto& [folded, child] : node.children) {
        std::string childPath = path.empty() ? "" : path + "\\";
        childPath += zereviz::utility::UTF16to8(child->name);
        SerializeNode(*child, childPath, false, out);
    }
}

// Splits a line into space-separated fields.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i <= line.size()) {
        size_t j = line.find(' ', i);
        if (j == std::string_view::npos)
            j = line.size();
        out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

Node* Descend(Node& root, const std::vector<UTF16String>& segments, bool create)
{
    Node* node = &root;
    for (const UTF16String& seg : segments) {
        UTF16String key = Fold(seg);
        auto it = node->children.find(key);
        if (it == node->children.end()) {
            if (!create)
                return nullptr;
            auto child = std::make_unique<Node>();
            child->name = seg;
            it = node->children.emplace(key, std::move(child)).first;
        }
        node = it->second.get();
    }
    return node;
}

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    int64_t mtimeNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const std::string& path)
{
    FileStamp s;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return s;
}

// Holds an advisory lock on "<store>.lock" so writers of several processes
// read-modify-write one after the other.
class WriterLock {
public:
    explicit WriterLock(const std::string& storePath)
    {
        std::string lockPath = storePath + ".lock";
        mFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFd >= 0) {
            while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriterLock()
    {
        if (mFd >= 0)
            ::close(mFd); // releases the lock
    }
    bool Held() const { return mFd >= 0; }

private:
    int mFd = -1;
};

class RootStore {
public:
    Result ReadOp(int32_t root, const std::function<Result(const Node&)>& f)
    {
        std::lock_guard lock(mMutex);
        Result r = Refresh(root);
        if (r != kSuccess)
            return r;
        return f(*mTree);
    }

    Result WriteOp(int32_t root, const std::function<Result(Node&, bool&)>& f)
    {
        std::lock_guard lock(mMutex);
        if (mBatchDepth > 0 && mBatchOwner != std::this_thread::get_id())
            return WriteBesideBatch(root, f);
        std::unique_ptr<WriterLock> writer;
        if (mBatchDepth == 0) {
            Result r = LockForWriting(root, writer);
            if (r != kSuccess)
                return r;
        }
        bool changed = false;
        Result r = f(*mTree, changed);
        if (!ResultSucceeded(r) || !changed)
            return r;
        if (mBatchDepth > 0) {
            // Committed once when the outermost batch ends.
            mDirty = true;
            return r;
        }
        return Commit(root) == kSuccess ? r : kResultRegistryWriteFailed;
    }

    // A batch holds the writers' lock and keeps changes in memory until its
    // end, so a run of writes costs one atomic save instead of one each. It
    // belongs to the thread that began it: another thread's batch meanwhile
    // is a plain run of writes, each committed on its own.
    Result BeginBatch(int32_t root)
    {
        std::lock_guard lock(mMutex);
        const auto self = std::this_thread::get_id();
        if (mBatchDepth > 0) {
            if (mBatchOwner == self)
                ++mBatchDepth;
            else
                ++mUnbatched[self];
            return kSuccess;
        }
        Result r = LockForWriting(root, mBatchLock);
        if (r != kSuccess)
            return r;
        mBatchDepth = 1;
        mBatchOwner = self;
        mDirty = false;
        return kSuccess;
    }

    Result EndBatch(int32_t root)
    {
        std::lock_guard lock(mMutex);
        if (auto it = mUnbatched.find(std::this_thread::get_id()); it != mUnbatched.end()) {
            if (--it->second == 0)
                mUnbatched.erase(it);
            return kSuccess;
        }
        if (mBatchDepth == 0 || mBatchOwner != std::this_thread::get_id())
            return kSuccess;
        if (--mBatchDepth > 0)
            return kSuccess;
        Result r = mDirty ? Commit(root) : kSuccess;
        mDirty = false;
        mBatchLock.reset();
        mBatchOwner = {};
        return r == kSuccess ? kSuccess : kResultRegistryWriteFailed;
    }

    std::string Error()
    {
        std::lock_guard lock(mMutex);
        return mError;
    }

    bool Problem(StoreProblem& out)
    {
        std::lock_guard lock(mMutex);
        if (!mCorrupt)
            return false;
        out = mProblem;
        return true;
    }

private:
    // Another thread's write while a batch is open is not joined to it: it is
    // made on the store as committed (the batch's pending changes left out)
    // and committed at once, under the batch's writers' lock, which already
    // keeps other processes out; the batch's view takes it as well.
    Result WriteBesideBatch(int32_t root, const std::function<Result(Node&, bool&)>& f)
    {
        Node committed;
        const UTF16String file = StorePath(root);
        try {
            if (fs::File(file).Exists()) {
                std::string error;
                uint32_t line = 0;
                if (!Parse(fs::ReadAllBytes(fs::File(file)), committed, error, &line))
                    return kResultRegistryStoreCorrupt;
            }
        } catch (const fs::file_exception&) {
            return kResultRegistryStoreCorrupt;
        }
        bool changed = false;
        Result r = f(committed, changed);
        if (!ResultSucceeded(r) || !changed)
            return r;
        try {
            SaveStore(root, file, Serialize(committed));
        } catch (const fs::file_exception&) {
            return kResultRegistryWriteFailed;
        }
        mStamp = StampOf(zereviz::utility::UTF16to8(file));
        bool alsoChanged = false;
        f(*mTree, alsoChanged);
        return r;
    }

    Result LockForWriting(int32_t root, std::unique_ptr<WriterLock>& writer)
    {
        std::string path = zereviz::utility::UTF16to8(StorePath(root));
        try {
            fs::Dir folder = fs::File(StorePath(root)).Parent();
            if (!folder.Exists()) {
                folder.Create();
                if (root == kRegistryRoot_User)
                    (void)::chmod(zereviz::utility::UTF16to8(folder.FullPath()).c_str(), 0700);
            }
        } catch (const fs::file_exception&) {
            return kResultRegistryWriteFailed;
        }
        writer = std::make_unique<WriterLock>(path);
        if (!writer->Held()) {
            writer.reset();
            return kResultRegistryWriteFailed;
        }
        Result r = Refresh(root);
        if (r != kSuccess)
            writer.reset();
        return r;
    }

    Result Commit(int32_t root)
    {
        std::string path = zereviz::utility::UTF16to8(StorePath(root));
        try {
            SaveStore(root, StorePath(root), Serialize(*mTree));
        } catch (const fs::file_exception&) {
            mLoaded = false; // the file still holds the old tree; reread it
            return kResultRegistryWriteFailed;
        }
        mStamp = StampOf(path);
        return kSuccess;
    }

    Result Refresh(int32_t root)
    {
        std::string path = zereviz::utility::UTF16to8(StorePath(root));
        FileStamp stamp = StampOf(path);
        if (mLoaded && path == mPath && stamp == mStamp)
            return mCorrupt ? kResultRegistryStoreCorrupt : kSuccess;
        mPath = path;
        mStamp = stamp;
        mLoaded = true;
        mCorrupt = false;
        mError.clear();
        mProblem = StoreProblem();
        mTree = std::make_unique<Node>();
        if (!stamp.exists)
            return kSuccess;
        std::string bytes;
        std::string reason;
        uint32_t line = 0;
        try {
            fs::File file(StorePath(root));
            if (file.Size() > kMaxStoreBytes) {
                reason = "the key store file is too large";
            } else {
                bytes = fs::ReadAllBytes(file);
            }
        } catch (const fs::file_exception& e) {
            reason = e.what();
        }
        if (reason.empty())
            Parse(bytes, *mTree, reason, &line);
        if (!reason.empty()) {
            // The tree stays empty and the file untouched, so nothing saved
            // is lost; the reason goes to the trace once per version of the file.
            mProblem = StoreProblem{StorePath(root), line, reason};
            mError = "key store " + path + ": " + (line ? "line " + std::to_string(line) + ": " : "") + reason;
            zereviz::debug::Trace(zereviz::debug::FormatTraceLine("QDR", 1, mError));
            mCorrupt = true;
            mTree = std::make_unique<Node>();
            return kResultRegistryStoreCorrupt;
        }
        return kSuccess;
    }

    std::mutex mMutex;
    std::string mPath;
    FileStamp mStamp;
    bool mLoaded = false;
    bool mCorrupt = false;
    std::string mError;
    std::unique_ptr<Node> mTree = std::make_unique<Node>();
    StoreProblem mProblem;
    int mBatchDepth = 0;
    std::thread::id mBatchOwner;
    // Threads that began a batch while another thread's was open.
    std::map<std::thread::id, int> mUnbatched;
    bool mDirty = false;
    std::unique_ptr<WriterLock> mBatchLock;
};

RootStore* Store(int32_t root);

} // namespace

Result BeginBatch(int32_t root)
{
    RootStore* store = Store(root);
    return store ? store->BeginBatch(root) : kResultRegistryInvalidArgument;
}

Result EndBatch(int32_t root)
{
    RootStore* store = Store(root);
    return store ? store->EndBatch(root) : kResultRegistryInvalidArgument;
}

namespace {

RootStore* Store(int32_t root)
{
    static RootStore* stores = new RootStore[3]; // outlives other libraries' static destructors
    if (root < kRegistryRoot_User || root > kRegistryRoot_Classes)
        return nullptr;
    return &stores[root];
}

} // namespace

UTF16String Fold(const UTF16String& name) { return zereviz::utility::FoldCase(name); }

Node* Node::Find(const std::vector<UTF16String>& segments) { return Descend(*this, segments, false); }

bool SplitPath(const UTF16String& path, std::vector<UTF16String>& out)
{
    out.clear();
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(u'\\', i);
        if (j == UTF16String::npos)
            j = path.size();
        if (j > i)
            out.emplace_back(path.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

std::string Serialize(const Node& root)
{
    std::string out(kMagic);
    out += '\n';
    SerializeNode(root, "", true, out);
    out += "E\n";
    return out;
}

bool Parse(std::string_view bytes, Node& root, std::string& error, uint32_t* errorLine)
{
    root = Node();
    size_t pos = 0;
    size_t lineNo = 0;
    Node* current = nullptr;
    bool ended = false;
    auto fail = [&](const std::string& why) {
        error = why;
        if (errorLine)
            *errorLine = uint32_t(lineNo);
        root = Node();
        return false;
    };
    while (pos < bytes.size()) {
        size_t eol = bytes.find('\n', pos);
        if (eol == std::string_view::npos)
            return ++lineNo, fail("the last line is cut off");
        std::string_view line = bytes.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (ended)
            return fail("data after the end mark");
        if (lineNo == 1) {
            if (line != kMagic)
                return fail("not a key store file");
            continue;
        }
        std::vector<std::string_view> f = Fields(line);
        std::string decoded;
        if (f[0] == "E" && f.size() == 1) {
            ended = true;
        } else if (f[0] == "K" && f.size() == 2) {
            if (!PercentDecode(f[1], decoded))
                return fail("bad key path");
            std::vector<UTF16String> segments;
            SplitPath(zereviz::utility::UTF8to16(decoded), segments);
            current = Descend(root, segments, true);
        } else if (f[0] == "V" && f.size() == 4 && f[1].size() == 1) {
            if (!current)
                return fail("a value before any key");
            Value v;
            if (!PercentDecode(f[2], decoded))
                return fail("bad value name");
            v.name = zereviz::utility::UTF8to16(decoded);
            std::string_view data = f[3];
            switch (f[1][0]) {
            case 'd': {
                uint32_t n = 0;
                auto [end, ec] = std::from_chars(data.data(), data.data() + data.size(), n);
                if (ec != std::errc() || end != data.data() + data.size() || data.empty())
                    return fail("bad number");
                v.type = RegistryValueType::UInt32;
                v.number = n;
                break;
            }
            case 's':
                if (!PercentDecode(data, decoded))
                    return fail("bad text");
                v.type = RegistryValueType::String;
                v.text = zereviz::utility::UTF8to16(decoded);
                break;
            case 'b':
                if (data.empty() || data[0] != '=' || data.size() % 2 != 1)
                    return fail("bad bytes");
                v.type = RegistryValueType::Binary;
                for (size_t i = 1; i < data.size(); i += 2) {
                    int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
                    if (hi < 0 || lo < 0)
                        return fail("bad bytes");
                    v.bytes.push_back(uint8_t(hi * 16 + lo));
                }
                break;
            default: return fail("unknown value type");
            }
            UTF16String key = Fold(v.name);
            if (!current->values.emplace(key, std::move(v)).second)
                return fail("a value named twice");
        } else {
            return fail("unknown line");
        }
    }
    if (lineNo == 0)
        return fail("empty file");
    if (!ended)
        return fail("the end mark is missing");
    return true;
}

Result Read(int32_t root, const std::function<Result(const Node&)>& f)
{
    RootStore* store = Store(root);
    return store ? store->ReadOp(root, f) : kResultRegistryInvalidArgument;
}

Result Write(int32_t root, const std::function<Result(Node&, bool&)>& f)
{
    RootStore* store = Store(root);
    return store ? store->WriteOp(root, f) : kResultRegistryInvalidArgument;
}

UTF16String StorePath(int32_t root)
{
    const char16_t* name = root == kRegistryRoot_Machine   ? u"machine.keys"
                           : root == kRegistryRoot_Classes ? u"classes.keys"
                                                           : u"user.keys";
    return fs::commondirs::RegistryDir().FullPath() + name;
}

std::string LastError(int32_t root)
{
    RootStore* store = Store(root);
    return store ? store->Error() : std::string();
}

bool LastProblem(int32_t root, StoreProblem& out)
{
    RootStore* store = Store(root);
    return store && store->Problem(out);
}

} // namespace QDR::keystore
