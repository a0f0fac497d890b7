// The in-memory tree behind the data writer and reader, and its XML text.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace BE::doc {

enum class Kind { Value, Data, Object, List, Item, Child };

struct Node;

struct Entry {
    Kind kind = Kind::Value;
    zereviz::UTF16String key;
    // Value
    int32_t type = 0;
    zereviz::UTF16String text;
    // Data
    std::vector<uint8_t> bytes;
    // Item and Child carry an index; Child's is optional.
    bool hasIndex = false;
    uint32_t index = 0;
    // Object and Item: the class, unless the entry is empty.
    bool hasClass = false;
    QDR::CLSID classID;
    zereviz::UTF16String className;
    uint32_t version = 0;
    // Object, Item and Child content; List items.
    std::unique_ptr<Node> node;
    std::vector<Entry> items;
};

struct Node {
    std::vector<Entry> entries;

    // First entry of a kind under a key (Child also by index); null when none.
    const Entry* Find(Kind kind, const zereviz::UTF16String& key) const;
    const Entry* FindChild(const zereviz::UTF16String& key, bool byIndex, uint32_t index) const;
    // The n-th child node, counting only children.
    const Entry* ChildAt(uint32_t position) const;

private:
    void BuildIndex() const;
    mutable bool mIndexed = false;
    mutable std::unordered_map<zereviz::UTF16String, size_t> mFirst[6];
    mutable std::vector<size_t> mChildren;
};

// UTF-8 text of the document, with the XML declaration.
std::string ToXML(const Node& root);

struct ParseResult {
    QDR::Result result = 0;
    std::unique_ptr<Node> root;
    std::string message; // why it was refused, for the trace
};

// Parses and checks a whole document. DTDs and entities are refused; with
// `allowed`, an object of any other class refuses the document.
ParseResult FromXML(const std::string& utf8, const std::set<QDR::CLSID>* allowed);

// Characters XML 1.0 can carry (in text and attributes alike).
bool IsXMLText(std::u16string_view text);

} // namespace BE::doc
