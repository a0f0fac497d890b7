// The file-backed tree behind RegistryKey: one file per root, loaded when it
// changed on disk, rewritten atomically (through SafeSave) on every change,
// with a lock file serialising writers of several processes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QDR/RegistryKey.h"

namespace QDR::keystore {

struct Value {
    zereviz::UTF16String name;
    RegistryValueType type = RegistryValueType::None;
    uint32_t number = 0;
    zereviz::UTF16String text;
    std::vector<uint8_t> bytes;

    friend bool operator==(const Value&, const Value&) = default;
};

struct Node {
    zereviz::UTF16String name;
    // Keyed by the folded name: lookups ignore case, names keep theirs.
    std::map<zereviz::UTF16String, Value> values;
    std::map<zereviz::UTF16String, std::unique_ptr<Node>> children;

    Node* Find(const std::vector<zereviz::UTF16String>& segments);
    const Node* Find(const std::vector<zereviz::UTF16String>& segments) const
    {
        return const_cast<Node*>(this)->Find(segments);
    }
};

// Splits a key path on '\', dropping empty segments; false when a segment
// is not a valid key name.
bool SplitPath(const zereviz::UTF16String& path, std::vector<zereviz::UTF16String>& out);
zereviz::UTF16String Fold(const zereviz::UTF16String& name);

// Parses the store's text; false with a reason on any damage, and the
// damaged line (counted from 1) in *errorLine when asked.
bool Parse(std::string_view bytes, Node& root, std::string& error, uint32_t* errorLine = nullptr);
std::string Serialize(const Node& root);

// Runs f on the root's tree, loaded fresh when the file changed. Reads
// answer f's result, or kResultRegistryStoreCorrupt for a damaged file.
Result Read(int32_t root, const std::function<Result(const Node&)>& f);
// Runs f under the writers' lock; when f reports a change (changed = true)
// and succeeded, the tree is committed, and a failed commit answers
// kResultRegistryWriteFailed and forgets the change. While another thread's
// batch is open, f runs twice (on the committed tree, then on the batch's),
// so it must not use up what it captured.
Result Write(int32_t root, const std::function<Result(Node&, bool& changed)>& f);

// Batches of writes to one root: see RegistryBatch.
Result BeginBatch(int32_t root);
Result EndBatch(int32_t root);

// The file of a root ("user.keys" / "machine.keys" in the registry folder).
zereviz::UTF16String StorePath(int32_t root);
// The reason the root's file was refused, empty when it is sound.
std::string LastError(int32_t root);
using StoreProblem = RegistryStoreProblem;
// False when the root's file was sound at its last reading.
bool LastProblem(int32_t root, StoreProblem& out);

} // namespace QDR::keystore
