// Raw handles, the namespace and alias registry, paths and node look-up.
#include "Model.h"

#include <cctype>
#include <cstring>
#include <map>
#include <type_traits>

namespace TollanXMP::model {

// Compares the namespace URI, not the prefix, and returns the first match. The pointer leads into
// children and dies when that vector grows or shrinks.
const Node* Node::FindChild(std::string_view cns, std::string_view cname) const
{
    for (const Node& c : children)
        if (c.ns == cns && c.name == cname)
            return &c;
    return nullptr;
}

Node* Node::FindChild(std::string_view cns, std::string_view cname)
{
    // Casting const away is allowed here because this overload runs on a node that is not const.
    return const_cast<Node*>(static_cast<const Node*>(this)->FindChild(cns, cname));
}

const Node* Node::FindQual(std::string_view qns, std::string_view qname) const
{
    for (const Node& q : quals)
        if (q.ns == qns && q.name == qname)
            return &q;
    return nullptr;
}

// Null means the node has no xml:lang, which differs from an empty one. The string belongs to the
// qualifier node.
const std::string* Node::Lang() const
{
    const Node* q = FindQual(kXMP_NS_XML, "lang");
    return q ? &q->value : nullptr;
}

// Works out both flags anew from quals, so it has to run after each change to that list. It also
// keeps xml:lang as the first qualifier.
void Node::FixQualifierFlags()
{
    options &= ~(kXMP_PropHasQualifiers | kXMP_PropHasLang);
    if (!quals.empty())
        options |= kXMP_PropHasQualifiers;
    for (size_t i = 0; i < quals.size(); ++i) {
        if (quals[i].ns == kXMP_NS_XML && quals[i].name == "lang") {
            options |= kXMP_PropHasLang;
            if (i != 0) {
                // Taking the node out and putting it in front keeps the order of the rest: a, b,
                // lang becomes lang, a, b. Pointers into quals are stale afterwards.
                Node lang = std::move(quals[i]);
                quals.erase(quals.begin() + static_cast<std::ptrdiff_t>(i));
                quals.insert(quals.begin(), std::move(lang));
            }
            break;
        }
    }
}

// Turns a null handle into an XMP_Error, so the core functions can use the reference without a
// test of their own.
XMPMetaObject& Object(XMPMetaRef ref)
{
    if (!ref)
        Fail(kXMPErr_BadObject, "XMP object without a handle");
    return *ref;
}

// Never returns; callers rely on that and go on as if the failed condition cannot hold.
void Fail(XMP_Int32 id, std::string message) { throw XMP_Error(id, std::move(message)); }

// ---- registry ---------------------------------------------------------------

namespace {

// Two maps that mirror each other: a URI has one prefix and a prefix one URI. Entries are only
// ever added, so a prefix once given out keeps its meaning. std::less<> lets a string_view be
// looked up without making a string.
struct Registry {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> uriToPrefix;
    std::map<std::string, std::string, std::less<>> prefixToURI;
    unsigned generated = 0;

    Registry()
    {
        for (const XMP_NamespaceEntry& e : kXMP_StandardNamespaces) {
            uriToPrefix.emplace(e.uri, e.prefix);
            prefixToURI.emplace(e.prefix, e.uri);
        }
    }

    // Caller holds the lock.
    std::string Register(std::string_view uri, std::string_view prefix)
    {
        // A known URI keeps its first prefix, whatever is asked for now.
        if (auto it = uriToPrefix.find(uri); it != uriToPrefix.end())
            return it->second;
        std::string base(prefix);
        // An unusable prefix is replaced rather than refused, because the prefix is only a
        // suggestion.
        if (base.empty() || !IsXMLName(base) || base.find(':') != std::string::npos)
            base = "ns";
        std::string chosen = base;
        // The counter is shared by all bases and never goes back. If "foo" is taken and the
        // counter is 0, the result is "foo_1"; a later clash on "bar" then gives "bar_2".
        while (prefixToURI.count(chosen))
            chosen = base + "_" + std::to_string(++generated);
        uriToPrefix.emplace(std::string(uri), chosen);
        prefixToURI.emplace(chosen, std::string(uri));
        return chosen;
    }
};

// Built on first use; C++ makes that once, under a lock.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

std::string RegisterNamespace(std::string_view uri, std::string_view prefix)
{
    if (uri.empty())
        Fail(kXMPErr_BadSchema, "empty namespace URI");
    // Prefixes are stored without the colon, so "foo:" must lose it before it is compared or kept.
    if (!prefix.empty() && prefix.back() == ':')
        prefix.remove_suffix(1);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.Register(uri, prefix);
}

// The prefix is copied out while the lock is held. Passing null only asks whether the URI is
// known.
bool PrefixForURI(std::string_view uri, std::string* prefix)
{
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.uriToPrefix.find(uri);
    if (it == r.uriToPrefix.end())
        return false;
    if (prefix)
        *prefix = it->second;
    return true;
}

// Takes the prefix with or without its colon. Unlike PrefixOrRegister it never adds an entry,
// since a prefix alone gives no URI.
bool URIForPrefix(std::string_view prefix, std::string* uri)
{
    if (!prefix.empty() && prefix.back() == ':')
        prefix.remove_suffix(1);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.prefixToURI.find(prefix);
    if (it == r.prefixToURI.end())
        return false;
    if (uri)
        *uri = it->second;
    return true;
}

// Takes the registry lock itself, and std::mutex is not recursive, so it must not be called with
// that lock held.
std::string PrefixOrRegister(std::string_view uri) { return RegisterNamespace(uri, "ns"); }

// Matches on namespace URI and name together; null means the name is not an alias and stands for
// itself.
const XMP_AliasEntry* FindAlias(std::string_view ns, std::string_view name)
{
    for (const XMP_AliasEntry& a : kXMP_Aliases)
        if (ns == a.aliasNS && name == a.aliasName)
            return &a;
    return nullptr;
}

bool IsInternal(std::string_view ns, std::string_view name)
{
    for (const XMP_PropertyName& p : kXMP_InternalProperties)
        if (ns == p.ns && name == p.name)
            return true;
    return false;
}

// ---- value checks -------------------------------------------------------------

bool IsValidUTF8(std::string_view text, size_t* badOffset)
{
    // Bytes are read as unsigned so that the masks and comparisons below are not upset by sign
    // extension.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        // Plain ASCII eight bytes at a time.
        while (i + 8 <= n) {
            uint64_t word;
            // memcpy avoids a misaligned read. The mask tests the top bit of all eight bytes at
            // once, so byte order plays no part.
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // The fast loop may end exactly at the end of the text, where s[i] must not be read.
        if (i >= n)
            break;
        unsigned c = s[i];
        size_t len;
        unsigned cp;
        // Reached for ASCII bytes in the last seven bytes or in a block that also holds a longer
        // character.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // Neither ASCII nor a lead byte, for example a continuation byte on its own. The
            // offset reported in each failure is that of the character's first byte.
            if (badOffset)
                *badOffset = i;
            return false;
        }
        // A character cut off by the end of the text; tested before the loop below reads the bytes
        // after the first.
        if (i + len > n) {
            if (badOffset)
                *badOffset = i;
            return false;
        }
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                if (badOffset)
                    *badOffset = i;
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // A value that would fit a shorter form is refused: C0 80 decodes to 0 in two bytes, which
        // is below 0x80. Surrogates and values above 0x10FFFF are well formed as bits but are not
        // characters.
        bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            if (badOffset)
                *badOffset = i;
            return false;
        }
        i += len;
    }
    return true;
}

// Throws unless the text can stand in XML 1.0. The UTF-8 check goes first, so the byte searches
// after it can only match whole characters.
void CheckValueText(std::string_view text, std::string_view where)
{
    size_t bad = 0;
    if (!IsValidUTF8(text, &bad))
        Fail(kXMPErr_BadUnicode,
             "invalid UTF-8 at byte " + std::to_string(bad) + " of the value of " + std::string(where));
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            Fail(kXMPErr_BadValue, "control character " + std::to_string(c) + " in the value of " + std::string(where));
    }
    // U+FFFE and U+FFFF are not XML characters either.
    if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos)
        Fail(kXMPErr_BadValue, "non-character U+FFFE or U+FFFF in the value of " + std::string(where));
}

// A colon is not accepted, so a qualified name has to be split before its halves are tested. Bytes
// from 0x80 up pass without being decoded. "a-1" is a name, "1a" and "-a" are not.
bool IsXMLName(std::string_view name)
{
    if (name.empty())
        return false;
    auto start = [](unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; };
    auto rest = [&](unsigned char c) { return start(c) || std::isdigit(c) || c == '-' || c == '.'; };
    if (!start(static_cast<unsigned char>(name[0])))
        return false;
    for (size_t i = 1; i < name.size(); ++i)
        if (!rest(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Compares whole tags without regard to ASCII case: "en-US" equals "en-us" but not "en". Matching
// by the leading part is left to GetLocalizedText.
bool LangEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A structure is empty when all its fields are, at any depth, but an array only when it has no
// items: one blank item makes it non-empty. Qualifiers are not looked at.
bool IsEmptyValue(const Node& node)
{
    if (node.IsArray())
        return node.children.empty();
    if (node.IsStruct()) {
        for (const Node& f : node.children)
            if (!IsEmptyValue(f))
                return false;
        return true;
    }
    return node.value.empty();
}

// ---- paths ------------------------------------------------------------------

namespace {

[[noreturn]] void BadPath(std::string_view path, std::string_view why)
{
    Fail(kXMPErr_BadXPath, "bad path \"" + std::string(path) + "\": " + std::string(why));
}

// "prefix:local" or, where allowed, "local": the namespace URI and local name.
void ResolveName(std::string_view path, std::string_view text, std::string_view schemaNS, bool prefixRequired,
                 std::string* ns, std::string* local)
{
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        // Fields and qualifiers may come from any namespace, so without a prefix theirs could not
        // be told.
        if (prefixRequired)
            BadPath(path, "\"" + std::string(text) + "\" needs a namespace prefix");
        if (schemaNS.empty())
            Fail(kXMPErr_BadSchema, "no namespace for \"" + std::string(path) + "\"");
        if (!IsXMLName(text))
            BadPath(path, "\"" + std::string(text) + "\" is not an XML name");
        *ns = std::string(schemaNS);
        *local = std::string(text);
        return;
    }
    std::string_view prefix = text.substr(0, colon);
    std::string_view name = text.substr(colon + 1);
    // The split is at the first colon, so a second one lands in name and fails here.
    if (!IsXMLName(prefix) || !IsXMLName(name))
        BadPath(path, "\"" + std::string(text) + "\" is not a qualified XML name");
    std::string uri;
    if (!URIForPrefix(prefix, &uri))
        BadPath(path, "unknown prefix \"" + std::string(prefix) + "\"");
    // Only for the top step: its prefix must agree with the namespace argument if there is one.
    // Steps further down pass an empty schemaNS.
    if (!schemaNS.empty() && uri != schemaNS && !prefixRequired)
        BadPath(path, "prefix \"" + std::string(prefix) + "\" is not the one of " + std::string(schemaNS));
    *ns = uri;
    *local = std::string(name);
}

} // namespace

// Turns path text into steps that Walk can follow, without touching any object.
// "History[last()]/p:action" becomes Top, Last and Field, with prefixes already replaced by URIs.
// Aliases are swapped for their base here, so every caller that goes through this function reads
// and writes the base property. Malformed paths throw.
std::vector<Step> ExpandPath(const char* nsArg, const char* pathArg)
{
    std::string_view schemaNS = nsArg ? nsArg : "";
    std::string_view path = pathArg ? pathArg : "";
    if (path.empty())
        Fail(kXMPErr_BadXPath, "empty path");
    std::vector<Step> steps;
    // Without "/" or "[" this is npos, so the whole path is the top name and the loop below does
    // not run.
    size_t pos = path.find_first_of("/[");
    Step top;
    ResolveName(path, path.substr(0, pos), schemaNS, false, &top.ns, &top.name);
    if (!schemaNS.empty() && top.ns != schemaNS)
        BadPath(path, "not in namespace " + std::string(schemaNS));
    // Gives a namespace that is still unknown a generated prefix, even when the path is only used
    // for a look-up.
    PrefixOrRegister(top.ns);
    steps.push_back(top);

    while (pos != std::string_view::npos && pos < path.size()) {
        if (path[pos] == '/') {
            size_t next = path.find_first_of("/[", pos + 1);
            std::string_view part =
                path.substr(pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
            Step s;
            if (!part.empty() && (part[0] == '?' || part[0] == '@')) {
                s.kind = StepKind::Qualifier;
                part.remove_prefix(1);
            } else {
                s.kind = StepKind::Field;
            }
            // Catches "a//p:b", a trailing "/" and a lone "?" or "@".
            if (part.empty())
                BadPath(path, "empty step");
            // The empty namespace and the true flag make a prefix compulsory.
            ResolveName(path, part, "", true, &s.ns, &s.name);
            steps.push_back(s);
            pos = next;
        } else {
            size_t close = path.find(']', pos);
            if (close == std::string_view::npos)
                BadPath(path, "unclosed \"[\"");
            std::string_view sel = path.substr(pos + 1, close - pos - 1);
            // A quoted language value may hold "]"; find the closing quote first.
            if (!sel.empty() && (sel[0] == '?' || sel[0] == '@')) {
                size_t eq = path.find('=', pos);
                if (eq == std::string_view::npos || eq + 1 >= path.size())
                    BadPath(path, "bad selector");
                char quote = path[eq + 1];
                if (quote != '"' && quote != '\'')
                    BadPath(path, "selector value without quotes");
                size_t endQuote = path.find(quote, eq + 2);
                // The bracket must follow the closing quote directly. This also keeps the read of
                // path[endQuote + 1] inside the text.
                if (endQuote == std::string_view::npos || endQuote + 1 >= path.size() || path[endQuote + 1] != ']')
                    BadPath(path, "unclosed selector");
                std::string_view qname = path.substr(pos + 2, eq - pos - 2);
                if (qname != "xml:lang")
                    BadPath(path, "only xml:lang selectors are supported");
                Step s;
                s.kind = StepKind::Lang;
                s.lang = std::string(path.substr(eq + 2, endQuote - eq - 2));
                if (s.lang.empty())
                    BadPath(path, "empty language");
                // The selector itself says what kind of array it needs, so a missing one can be
                // made as a language alternative.
                s.arrayForm = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate |
                              kXMP_PropArrayIsAltText;
                steps.push_back(s);
                // Replaces the first "]" found, which may have been inside the quotes.
                close = endQuote + 1;
            } else if (sel == "last()") {
                Step s;
                s.kind = StepKind::Last;
                steps.push_back(s);
            } else {
                // Nine digits give at most 999,999,999, which fits 32 bits, so the sum below
                // cannot overflow.
                if (sel.empty() || sel.size() > 9)
                    BadPath(path, "bad array index \"" + std::string(sel) + "\"");
                XMP_Index index = 0;
                for (char c : sel) {
                    if (c < '0' || c > '9')
                        BadPath(path, "bad array index \"" + std::string(sel) + "\"");
                    index = index * 10 + (c - '0');
                }
                // Reached by "0" or "000"; a minus sign has already failed the digit test.
                if (index < 1)
                    BadPath(path, "array indexes start at 1");
                Step s;
                s.kind = StepKind::Index;
                s.index = index;
                steps.push_back(s);
            }
            pos = close + 1;
            // Only a further step may follow a selector, so "a[1]b" is refused while "a[1][2]" and
            // "a[1]/p:b" go on.
            if (pos < path.size() && path[pos] != '/' && path[pos] != '[')
                BadPath(path, "text after \"]\"");
            if (pos >= path.size())
                pos = std::string_view::npos;
        }
    }

    // An alias acts on its base.
    if (const XMP_AliasEntry* alias = FindAlias(steps[0].ns, steps[0].name)) {
        steps[0].ns = alias->baseNS;
        steps[0].name = alias->baseName;
        if (alias->form == kXMP_AliasArrayFirst) {
            Step s;
            s.kind = StepKind::Index;
            s.index = 1;
            steps.insert(steps.begin() + 1, s);
            // Lets Walk create the base array in the right form when the alias is written before
            // the array exists.
            steps[0].arrayForm = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
        } else if (alias->form == kXMP_AliasAltDefault) {
            Step s;
            s.kind = StepKind::Lang;
            s.lang = "x-default";
            s.arrayForm =
                kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
            // The alias of a language alternative reads and writes its x-default item, not the
            // array itself.
            steps.insert(steps.begin() + 1, s);
            steps[0].arrayForm =
                kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
        }
    }
    // Array steps carry the form that a made array takes onto the node before them.
    for (size_t i = 1; i < steps.size(); ++i)
        if (steps[i].kind == StepKind::Lang)
            steps[i - 1].arrayForm = steps[i].arrayForm;
    return steps;
}

namespace {

// A node made on the way and still blank may take any form.
bool IsBlank(const Node& n)
{
    // Such a node holds nothing that a change of form could lose. Without this, a nested path
    // could not turn nodes it has just made into structures or arrays.
    return n.IsSimple() && n.value.empty() && n.children.empty() && !(n.options & kXMP_PropValueIsURI);
}

// One body serves both reading and writing. For a const node type, if constexpr drops the creating
// branches, so a look-up cannot change the object. With create set, a missing node is made on the
// way down and a node of the wrong form throws; without it both give null.
template <class NodeT, class ObjectT>
NodeT* Walk(ObjectT& object, const std::vector<Step>& steps, bool create, std::string_view pathForErrors)
{
    (void)pathForErrors;
    NodeT* cur = nullptr;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const Step* prev = i ? &steps[i - 1] : nullptr;
        // Every step but the top one walks down from a node.
        if (s.kind != StepKind::Top && !cur)
            return nullptr;
        switch (s.kind) {
        case StepKind::Top: {
            cur = nullptr;
            for (auto& p : object.props)
                if (p.ns == s.ns && p.name == s.name) {
                    cur = &p;
                    break;
                }
            if (!cur) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create) {
                        Node n;
                        n.ns = s.ns;
                        n.name = s.name;
                        // Growing props may move all top nodes, so pointers taken earlier die, and
                        // cur is read only after the push.
                        object.props.push_back(std::move(n));
                        cur = &object.props.back();
                    }
                }
            }
            break;
        }
        case StepKind::Field: {
            if (!cur->IsStruct()) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create && IsBlank(*cur)) {
                        // A blank node becomes a structure on its first field; one with a value or
                        // another form is refused below.
                        cur->options |= kXMP_PropValueIsStruct;
                    } else if (create) {
                        Fail(kXMPErr_BadXPath, "\"" + cur->name + "\" is not a structure");
                    } else {
                        return nullptr;
                    }
                } else {
                    return nullptr;
                }
            }
            NodeT* child = cur->FindChild(s.ns, s.name);
            if (!child) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create) {
                        // Makes sure that the namespace of any field in the tree has a prefix.
                        PrefixOrRegister(s.ns);
                        Node n;
                        n.ns = s.ns;
                        n.name = s.name;
                        cur->children.push_back(std::move(n));
                        child = &cur->children.back();
                    }
                }
            }
            cur = child;
            break;
        }
        case StepKind::Index:
        case StepKind::Last:
        case StepKind::Lang: {
            if (!cur->IsArray()) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create && IsBlank(*cur)) {
                        // The form comes from the step that named this node, where ExpandPath left
                        // it.
                        cur->options |= prev ? prev->arrayForm : kXMP_PropValueIsArray;
                    } else if (create) {
                        Fail(kXMPErr_BadXPath, "\"" + cur->name + "\" is not an array");
                    } else {
                        return nullptr;
                    }
                } else {
                    return nullptr;
                }
            }
            NodeT* item = nullptr;
            size_t count = cur->children.size();
            if (s.kind == StepKind::Index) {
                // Indexes count from 1. With two items, creating [3] appends, while [4] throws
                // because it would leave a gap; a mere look-up gets null for both.
                if (static_cast<size_t>(s.index) <= count)
                    item = &cur->children[static_cast<size_t>(s.index) - 1];
                else if (create && static_cast<size_t>(s.index) != count + 1)
                    Fail(kXMPErr_BadIndex, "array index " + std::to_string(s.index) + " of \"" + cur->name +
                                               "\" beyond " + std::to_string(count) + " items");
            } else if (s.kind == StepKind::Last) {
                // On an empty array nothing is found, so with create set last() makes the first
                // item.
                if (count)
                    item = &cur->children.back();
            } else {
                // Items without xml:lang are passed over, and the first match wins.
                for (auto& it : cur->children)
                    if (const std::string* l = it.Lang(); l && LangEquals(*l, s.lang)) {
                        item = &it;
                        break;
                    }
            }
            if (!item) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create) {
                        Node n;
                        n.name = kItemName;
                        // The new item must carry its language, or the next look-up with the same
                        // selector would miss it and add another.
                        if (s.kind == StepKind::Lang) {
                            Node q;
                            q.ns = kXMP_NS_XML;
                            q.name = "lang";
                            q.value = s.lang;
                            q.options = kXMP_PropIsQualifier;
                            n.quals.push_back(std::move(q));
                            n.FixQualifierFlags();
                            // An array found with a weaker form is raised to a language
                            // alternative once it gets an item by language.
                            cur->options |=
                                kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate | kXMP_PropArrayIsAltText;
                            // x-default leads a language alternative.
                            if (s.lang == "x-default")
                                cur->children.insert(cur->children.begin(), std::move(n)),
                                    item = &cur->children.front();
                            else
                                cur->children.push_back(std::move(n)), item = &cur->children.back();
                        } else {
                            cur->children.push_back(std::move(n));
                            // Read after the push, which may have moved the items.
                            item = &cur->children.back();
                        }
                    }
                }
            }
            cur = item;
            break;
        }
        case StepKind::Qualifier: {
            NodeT* q = nullptr;
            for (auto& it : cur->quals)
                if (it.ns == s.ns && it.name == s.name) {
                    q = &it;
                    break;
                }
            if (!q) {
                if constexpr (!std::is_const_v<NodeT>) {
                    if (create) {
                        PrefixOrRegister(s.ns);
                        Node n;
                        n.ns = s.ns;
                        n.name = s.name;
                        n.options = kXMP_PropIsQualifier;
                        cur->quals.push_back(std::move(n));
                        cur->FixQualifierFlags();
                        // The new qualifier need not be the last one: FixQualifierFlags moves
                        // xml:lang to the front, so it is found again by name.
                        q = cur->FindQual(s.ns, s.name) ? const_cast<Node*>(cur->FindQual(s.ns, s.name)) : nullptr;
                    }
                }
            }
            cur = q;
            break;
        }
        }
        // The first missing node ends the walk, so later steps can count on having a node to start
        // from.
        if (!cur)
            return nullptr;
    }
    return cur;
}

} // namespace

// Null means that some step was missing or met a node of the wrong form; the two are not told
// apart. The pointer holds until the object is next changed.
const Node* FindNode(const XMPMetaObject& object, const std::vector<Step>& steps)
{
    return Walk<const Node>(object, steps, false, "");
}

// Also makes the nodes above the last step where they are missing. The new node is blank, and the
// caller gives it its value or form.
Node* FindOrCreateNode(XMPMetaObject& object, const std::vector<Step>& steps)
{
    return Walk<Node>(object, steps, true, "");
}

// Returns false when there is nothing to delete, and creates nothing on the way.
bool DeleteNode(XMPMetaObject& object, const std::vector<Step>& steps)
{
    if (steps.size() == 1) {
        for (auto it = object.props.begin(); it != object.props.end(); ++it)
            if (it->ns == steps[0].ns && it->name == steps[0].name) {
                object.props.erase(it);
                return true;
            }
        return false;
    }
    std::vector<Step> parentSteps(steps.begin(), steps.end() - 1);
    // The object came in as non-const, so writing through this pointer is allowed.
    Node* parent = const_cast<Node*>(FindNode(object, parentSteps));
    if (!parent)
        return false;
    // The target is found by the same walk and then matched by address, so index, last(), language
    // and field steps need no rules of their own here.
    const Node* target = FindNode(object, steps);
    if (!target)
        return false;
    if (steps.back().kind == StepKind::Qualifier) {
        for (auto it = parent->quals.begin(); it != parent->quals.end(); ++it)
            if (&*it == target) {
                parent->quals.erase(it);
                // The flags have to follow, or the node would still claim a qualifier or language
                // that is gone.
                parent->FixQualifierFlags();
                return true;
            }
        return false;
    }
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it)
        if (&*it == target) {
            // Later items move down by one, so [3] becomes [2] when [2] is deleted. The parent
            // stays even if this was its last child.
            parent->children.erase(it);
            return true;
        }
    return false;
}

} // namespace TollanXMP::model

// ---- handle ----------------------------------------------------------------

void XMPMeta_IncrementRefCount(XMPMetaRef object)
{
    // Relaxed order is enough, since the caller already holds a reference that keeps the object
    // alive.
    if (object)
        object->refs.fetch_add(1, std::memory_order_relaxed);
}

void XMPMeta_DecrementRefCount(XMPMetaRef object)
{
    // fetch_sub returns the count before the call, so 1 means this was the last reference. The
    // acquire and release order makes the other threads' writes visible before the delete.
    if (object && object->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete object;
}

bool XMP_IsInternalProperty(const char* ns, const char* name)
{
    // Null for either argument gives false, before a string_view is made from it.
    return ns && name && TollanXMP::model::IsInternal(ns, name);
}
