/*
 * Gives callers registry-style keys and values on top of the key store. A RegistryKey holds just a
 * root, a canonical path and an open flag, never a pointer into the tree: each operation splits
 * the path again and looks its node up inside a Read or Write callback. Writers set changed only
 * when the tree really differs, which is what makes the store commit. RegistryBatch brackets
 * several writes to one root, and the base key is a process-wide setting under its own mutex.
 */
#include "QDR/RegistryKey.h"

#include <mutex>

#include "KeyStore.h"
#include "qelcore/Debug.h"

namespace QDR {

using zereviz::UTF16String;
using namespace keystore;

namespace {

const UTF16String kDefaultBaseKey = u"Software\\QVT\\";

std::mutex& BaseKeyMutex()
{
    static std::mutex m;
    return m;
}
UTF16String& BaseKey()
{
    static UTF16String key = kDefaultBaseKey;
    return key;
}

std::vector<UTF16String> Segments(const UTF16String& path)
{
    std::vector<UTF16String> out;
    // Empty segments are dropped here, so stray backslashes never reach a stored path.
    SplitPath(path, out);
    return out;
}

UTF16String Canonical(const std::vector<UTF16String>& segments)
{
    UTF16String out;
    for (const UTF16String& s : segments) {
        // Separators go only between segments: "a\\b\" comes out as "a\b", with none at either
        // end.
        if (!out.empty())
            out += u'\\';
        out += s;
    }
    return out;
}

// A range test, which holds only while the root constants lie without gaps between User and
// Classes.
bool ValidRoot(int32_t root) { return root >= kRegistryRoot_User && root <= kRegistryRoot_Classes; }

} // namespace

UTF16String JoinRegistryPath(const UTF16String& a, const UTF16String& b)
{
    // Joining segments and not text means neither side has to care about its backslashes: "a\" and
    // "\b" give "a\b".
    std::vector<UTF16String> sa = Segments(a), sb = Segments(b);
    sa.insert(sa.end(), sb.begin(), sb.end());
    return Canonical(sa);
}

Result RegistryKey::Open(int32_t root, const UTF16String& path, int32_t)
{
    // Closing first means that a failed Open leaves the object closed and not on its former key.
    Close();
    if (!ValidRoot(root))
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(path);
    // Only tests that the node exists. The key can still be deleted later, and operations on this
    // object then answer kResultRegistryNotFound.
    Result r = Read(root, [&](const Node& tree) { return tree.Find(segments) ? kSuccess : kResultRegistryNotFound; });
    if (r == kSuccess) {
        mRoot = root;
        mPath = Canonical(segments);
        mOpen = true;
    }
    return r;
}

Result RegistryKey::Open(const RegistryKey& parent, const UTF16String& subPath, int32_t access)
{
    if (!parent.mOpen)
        return kResultRegistryInvalidArgument;
    // Built into a local before the other Open runs: parent may be this very object, whose mPath
    // that call clears.
    UTF16String path = JoinRegistryPath(parent.mPath, subPath);
    return Open(parent.mRoot, path, access);
}

Result RegistryKey::Create(int32_t root, const UTF16String& path, int32_t)
{
    Close();
    if (!ValidRoot(root))
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(path);
    Result r = Write(root, [&](Node& tree, bool& changed) {
        Node* node = &tree;
        for (const UTF16String& seg : segments) {
            // Lookup uses the folded name and the node keeps the spelling given here, so an
            // existing "Setup" is found by "SETUP" and keeps its name. Missing levels are made on
            // the way down: with "a" present, "a\b\c" adds b and c in one commit.
            auto& slot = node->children[Fold(seg)];
            if (!slot) {
                slot = std::make_unique<Node>();
                slot->name = seg;
                changed = true;
            }
            node = slot.get();
        }
        // With nothing added, changed stays false and no commit follows; the result tells the
        // caller that the key was already there.
        return changed ? kSuccess : kResultRegistryKeyExisted;
    });
    if (ResultSucceeded(r)) {
        mRoot = root;
        mPath = Canonical(segments);
        mOpen = true;
    }
    return r;
}

Result RegistryKey::Create(const RegistryKey& parent, const UTF16String& subPath, int32_t access)
{
    if (!parent.mOpen)
        return kResultRegistryInvalidArgument;
    // As in Open, a local copy keeps the path alive when parent is this object.
    UTF16String path = JoinRegistryPath(parent.mPath, subPath);
    return Create(parent.mRoot, path, access);
}

void RegistryKey::Close()
{
    mOpen = false;
    mPath.clear();
}

namespace {

// Runs f on the node of the key, if the key exists.
template <class F>
Result ReadKey(bool open, int32_t root, const UTF16String& path, F f)
{
    if (!open)
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(path);
    return Read(root, [&](const Node& tree) -> Result {
        // Looked up afresh on every call, since the store may have reloaded the tree after the
        // file changed. The node must not be kept beyond the callback.
        const Node* node = tree.Find(segments);
        if (!node)
            return kResultRegistryNotFound;
        return f(*node);
    });
}

// Runs f on the value named `name` of the key, if the key and value exist.
template <class F>
Result ReadValue(bool open, int32_t root, const UTF16String& path, const UTF16String& name, F f)
{
    return ReadKey(open, root, path, [&](const Node& node) -> Result {
        auto it = node.values.find(Fold(name));
        if (it == node.values.end())
            return kResultRegistryNotFound;
        return f(it->second);
    });
}

Result WriteValue(bool open, int32_t root, const UTF16String& path, Value value)
{
    if (!open)
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(path);
    return Write(root, [&](Node& tree, bool& changed) -> Result {
        Node* node = tree.Find(segments);
        // A write never creates the key; one deleted since it was opened gives an error and does
        // not come back.
        if (!node)
            return kResultRegistryNotFound;
        // A new slot has type None, which no SetValue passes in, so it always differs from the
        // value and gets stored. The comparison covers the name as well: writing the same data
        // under another spelling counts as a change and renames the value.
        Value& slot = node->values[Fold(value.name)];
        if (slot == value)
            return kSuccess; // unchanged: no commit
        slot = value;        // not moved: a write beside a batch runs this twice
        changed = true;
        return kSuccess;
    });
}

} // namespace

Result RegistryKey::GetValue(const UTF16String& name, uint32_t& out) const
{
    return ReadValue(mOpen, mRoot, mPath, name, [&](const Value& v) {
        // Types are not converted, and on a mismatch out keeps what it held.
        if (v.type != RegistryValueType::UInt32)
            return kResultRegistryWrongType;
        out = v.number;
        return kSuccess;
    });
}

Result RegistryKey::GetValue(const UTF16String& name, UTF16String& out) const
{
    return ReadValue(mOpen, mRoot, mPath, name, [&](const Value& v) {
        if (v.type != RegistryValueType::String)
            return kResultRegistryWrongType;
        out = v.text;
        return kSuccess;
    });
}

Result RegistryKey::GetValue(const UTF16String& name, std::vector<uint8_t>& out) const
{
    return ReadValue(mOpen, mRoot, mPath, name, [&](const Value& v) {
        if (v.type != RegistryValueType::Binary)
            return kResultRegistryWrongType;
        out = v.bytes;
        return kSuccess;
    });
}

Result RegistryKey::GetValueType(const UTF16String& name, RegistryValueType& out) const
{
    return ReadValue(mOpen, mRoot, mPath, name, [&](const Value& v) {
        out = v.type;
        return kSuccess;
    });
}

Result RegistryKey::SetValue(const UTF16String& name, uint32_t value)
{
    // The fields of the other types stay at their defaults. As the whole Value replaces the old
    // one, writing a number over a string also drops the string's text.
    Value v;
    v.name = name;
    v.type = RegistryValueType::UInt32;
    v.number = value;
    return WriteValue(mOpen, mRoot, mPath, std::move(v));
}

Result RegistryKey::SetValue(const UTF16String& name, const UTF16String& value)
{
    Value v;
    v.name = name;
    v.type = RegistryValueType::String;
    v.text = value;
    return WriteValue(mOpen, mRoot, mPath, std::move(v));
}

Result RegistryKey::SetValue(const UTF16String& name, const void* data, size_t size)
{
    // A null pointer is accepted with size 0 and stores an empty binary value.
    if (size && !data)
        return kResultRegistryInvalidArgument;
    Value v;
    v.name = name;
    v.type = RegistryValueType::Binary;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    v.bytes.assign(p, p + size);
    return WriteValue(mOpen, mRoot, mPath, std::move(v));
}

Result RegistryKey::DeleteValue(const UTF16String& name)
{
    if (!mOpen)
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(mPath);
    return Write(mRoot, [&](Node& tree, bool& changed) -> Result {
        Node* node = tree.Find(segments);
        if (!node || node->values.erase(Fold(name)) == 0)
            return kResultRegistryNotFound;
        // Set only after something was erased, so deleting a missing value commits nothing.
        changed = true;
        return kSuccess;
    });
}

Result RegistryKey::GetSubKeyNames(std::vector<UTF16String>& out) const
{
    return ReadKey(mOpen, mRoot, mPath, [&](const Node& node) -> Result {
        // Cleared only once the key is found; on an error the caller's list stays as it was.
        out.clear();
        // The map orders children by folded name, so the list is sorted without regard to case but
        // shows the stored spelling.
        for (const auto& [folded, child] : node.children)
            out.push_back(child->name);
        return kSuccess;
    });
}

Result RegistryKey::GetValueNames(std::vector<UTF16String>& out) const
{
    return ReadKey(mOpen, mRoot, mPath, [&](const Node& node) -> Result {
        out.clear();
        for (const auto& [folded, value] : node.values)
            out.push_back(value.name);
        return kSuccess;
    });
}

Result RegistryKey::EnumSubKey(uint32_t index, UTF16String& out) const
{
    std::vector<UTF16String> names;
    // Each call fetches the full list, so an index is only a position at that moment: after key 0
    // is deleted, the former key 1 answers to 0. To visit them all, take GetSubKeyNames once.
    Result r = GetSubKeyNames(names);
    if (r != kSuccess)
        return r;
    if (index >= names.size())
        return kResultRegistryNotFound;
    out = names[index];
    return kSuccess;
}

Result RegistryKey::DeleteSubKey(const UTF16String& subPath)
{
    if (!mOpen)
        return kResultRegistryInvalidArgument;
    if (Segments(subPath).empty())
        return kResultRegistryInvalidArgument; // never the key itself
    return DeleteKeyTree(mRoot, JoinRegistryPath(mPath, subPath));
}

Result RegistryKey::DeleteKeyTree(int32_t root, const UTF16String& path)
{
    if (!ValidRoot(root))
        return kResultRegistryInvalidArgument;
    std::vector<UTF16String> segments = Segments(path);
    if (segments.empty())
        return kResultRegistryInvalidArgument; // the root itself stays
    // The last segment is erased from its parent's map: for "a\b\c" the parent is "a\b" and "c"
    // goes. Nodes own their children, so everything below goes with it.
    UTF16String last = segments.back();
    segments.pop_back();
    return Write(root, [&](Node& tree, bool& changed) -> Result {
        Node* parent = tree.Find(segments);
        if (!parent || parent->children.erase(Fold(last)) == 0)
            return kResultRegistryNotFound;
        changed = true;
        return kSuccess;
    });
}

bool RegistryKey::KeyExists(int32_t root, const UTF16String& path)
{
    RegistryKey key;
    // Anything but success reads as false, so a damaged store or an invalid root looks the same as
    // a missing key.
    return key.Open(root, path) == kSuccess;
}

UTF16String GetRegistryBaseKey()
{
    std::lock_guard lock(BaseKeyMutex());
    // The copy is made while the lock is held, so a concurrent SetRegistryBaseKey cannot change it
    // halfway.
    return BaseKey();
}

void SetRegistryBaseKey(const UTF16String& path)
{
    std::lock_guard lock(BaseKeyMutex());
    if (path.empty()) {
        BaseKey() = kDefaultBaseKey;
        return;
    }
    BaseKey() = path;
    // The stored key ends in a backslash whichever way it was given, so a name can be appended
    // directly. The back() call relies on the empty path having returned above.
    if (BaseKey().back() != u'\\')
        BaseKey() += u'\\';
}

} // namespace QDR

namespace QDR {

std::string RegistryStoreProblem::Describe() const
{
    std::string text = zereviz::utility::UTF16to8(file);
    // Lines count from 1, so 0 means the problem belongs to no particular line and is left out.
    if (line)
        text += ", line " + std::to_string(line);
    return text + ": " + reason;
}

bool GetRegistryStoreProblem(int32_t root, RegistryStoreProblem& out) { return keystore::LastProblem(root, out); }

RegistryBatch::RegistryBatch(int32_t root)
    : mRoot(root), mStatus(keystore::BeginBatch(root)), mOpen(mStatus == kSuccess)
{
}

RegistryBatch::~RegistryBatch()
{
    // A destructor cannot return the result, so a failed save is only traced. Callers that must
    // know call End themselves, after which this does nothing.
    if (mOpen && End() != kSuccess)
        zereviz::debug::Trace("key store: a batch of changes could not be saved");
}

Result RegistryBatch::End()
{
    // A batch that never began answers its begin error, and a second End repeats the result of the
    // first.
    if (!mOpen)
        return mStatus == kSuccess ? kSuccess : mStatus;
    // Cleared before the commit, so even a failed EndBatch is not run again by the destructor.
    mOpen = false;
    mStatus = keystore::EndBatch(mRoot);
    return mStatus;
}

} // namespace QDR
