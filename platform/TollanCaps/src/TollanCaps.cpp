// The installed-product database over two plain-text stores in the
// installed-products folder: "domains.txt" and "payloads.txt".
#include "TollanCaps/TollanCaps.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Entry {
    uint32_t type = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> values; // in the file's order
};

// The folder of the stores: QVT_INSTALLED_PRODUCTS_DIR, else
// $QVT_HOME/InstalledProducts; empty when neither is set.
std::string storeFolder()
{
    if (const char* dir = std::getenv("QVT_INSTALLED_PRODUCTS_DIR"); dir && *dir)
        return dir;
    if (const char* home = std::getenv("QVT_HOME"); home && *home)
        return std::string(home) + "/InstalledProducts";
    return {};
}

std::string storePath(const char* file)
{
    const std::string folder = storeFolder();
    return folder.empty() ? std::string() : folder + "/" + file;
}

std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// "domain <type> <name>" or "payload <name>" opens an entry; "key=value"
// lines belong to the entry above; blank lines and "#" lines are skipped.
bool readStore(const std::string& path, const char* opener, bool typed, std::vector<Entry>& out)
{
    std::ifstream in(path);
    if (path.empty() || !in)
        return false;
    std::string line;
    const std::string word = std::string(opener) + " ";
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        if (text.compare(0, word.size(), word) == 0) {
            Entry e;
            std::string rest = trimmed(text.substr(word.size()));
            if (typed) {
                const size_t blank = rest.find(' ');
                if (blank == std::string::npos)
                    continue;
                e.type = uint32_t(std::strtoul(rest.substr(0, blank).c_str(), nullptr, 10));
                rest = trimmed(rest.substr(blank + 1));
            }
            e.name = rest;
            out.push_back(std::move(e));
            continue;
        }
        const size_t eq = text.find('=');
        if (eq == std::string::npos || out.empty())
            continue;
        out.back().values.emplace_back(trimmed(text.substr(0, eq)), trimmed(text.substr(eq + 1)));
    }
    return true;
}

int32_t modTime(const char* file, uint32_t* time)
{
    if (!time)
        return kTollanCapsBadArgument;
    *time = 0;
    struct stat st {};
    const std::string path = storePath(file);
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return kTollanCapsNoStore;
    *time = uint32_t(st.st_mtime);
    return kTollanCapsOK;
}

} // namespace

struct TollanCapsSession {
    bool payloads = false;
    std::string path;
    bool loaded = false;
    struct timespec readTime {};
    off_t readSize = 0;
    std::vector<Entry> entries;

    // Reads the store again when its file changed since the last read; what
    // was handed out stays valid. False when the store is gone.
    bool read()
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return false;
        if (loaded && st.st_mtim.tv_sec == readTime.tv_sec && st.st_mtim.tv_nsec == readTime.tv_nsec &&
            st.st_size == readSize)
            return true;
        std::vector<Entry> fresh;
        if (!readStore(path, payloads ? "payload" : "domain", !payloads, fresh))
            return false;
        entries = std::move(fresh);
        loaded = true;
        readTime = st.st_mtim;
        readSize = st.st_size;
        return true;
    }
    // What the session handed out, kept until it closes.
    std::list<std::vector<std::string>> texts;
    std::list<std::vector<const char*>> lists;

    const Entry* find(const char* name, bool anyType, uint32_t type) const
    {
        if (!name)
            return nullptr;
        for (const Entry& e : entries)
            if (e.name == name && (anyType || e.type == type))
                return &e;
        return nullptr;
    }
    int32_t handOut(std::vector<std::string> items, const char* const** list)
    {
        if (!list)
            return kTollanCapsBadArgument;
        *list = nullptr;
        if (items.empty())
            return kTollanCapsNotFound;
        texts.push_back(std::move(items));
        std::vector<const char*> pointers;
        for (const std::string& s : texts.back())
            pointers.push_back(s.c_str());
        pointers.push_back(nullptr);
        lists.push_back(std::move(pointers));
        *list = lists.back().data();
        return kTollanCapsOK;
    }
    int32_t value(const Entry* e, const char* key, const char** out)
    {
        if (!out || !key)
            return kTollanCapsBadArgument;
        *out = nullptr;
        if (!e)
            return kTollanCapsNotFound;
        for (const auto& [k, v] : e->values)
            if (k == key) {
                texts.push_back({v});
                *out = texts.back().front().c_str();
                return kTollanCapsOK;
            }
        return kTollanCapsNotFound;
    }
    int32_t keys(const Entry* e, const char* const** list)
    {
        if (!e) {
            if (list)
                *list = nullptr;
            return list ? kTollanCapsNotFound : kTollanCapsBadArgument;
        }
        std::vector<std::string> names;
        for (const auto& kv : e->values)
            names.push_back(kv.first);
        return handOut(std::move(names), list);
    }
};

namespace {

int32_t openSession(bool payloads, TollanCapsSession** out)
{
    if (!out)
        return kTollanCapsBadArgument;
    *out = nullptr;
    auto* session = new TollanCapsSession;
    session->payloads = payloads;
    session->path = storePath(payloads ? "payloads.txt" : "domains.txt");
    if (session->path.empty() || !session->read()) {
        delete session; // a store that does not exist is not made
        return kTollanCapsNoStore;
    }
    *out = session;
    return kTollanCapsOK;
}

int32_t closeSession(TollanCapsSession* session, bool payloads)
{
    if (!session || session->payloads != payloads)
        return kTollanCapsBadArgument;
    delete session;
    return kTollanCapsOK;
}

// A session of the kind, with its store read again when it changed (a store
// gone since the open keeps what was read).
bool isDomains(TollanCapsSession* s)
{
    if (!s || s->payloads)
        return false;
    s->read();
    return true;
}
bool isPayloads(TollanCapsSession* s)
{
    if (!s || !s->payloads)
        return false;
    s->read();
    return true;
}

} // namespace

extern "C" {

int32_t pcdOpenSessionNoCreate(TollanCapsSession** out) { return openSession(false, out); }
int32_t pcdCloseSession(TollanCapsSession* session) { return closeSession(session, false); }

int32_t pcdGetDomainDataSubdomains(TollanCapsSession* session, uint32_t type, const char* const** list)
{
    if (!isDomains(session))
        return kTollanCapsBadArgument;
    std::vector<std::string> names;
    for (const Entry& e : session->entries)
        if (e.type == type)
            names.push_back(e.name);
    return session->handOut(std::move(names), list);
}

int32_t pcdGetDomainDataKeys(TollanCapsSession* session, uint32_t type, const char* domain, const char* const** list)
{
    if (!isDomains(session))
        return kTollanCapsBadArgument;
    return session->keys(session->find(domain, false, type), list);
}

int32_t pcdGetDomainData(TollanCapsSession* session, uint32_t type, const char* domain, const char* key,
                         const char** value)
{
    if (!isDomains(session))
        return kTollanCapsBadArgument;
    return session->value(session->find(domain, false, type), key, value);
}

int32_t pcdSetDomainData(TollanCapsSession*, uint32_t, const char*, const char*, const char*)
{
    return kTollanCapsReadOnly;
}

int32_t pcdRemoveDomainData(TollanCapsSession*, uint32_t, const char*, const char*) { return kTollanCapsReadOnly; }

int32_t capsOpenSession(TollanCapsSession** out) { return openSession(true, out); }
int32_t capsCloseSession(TollanCapsSession* session) { return closeSession(session, true); }

int32_t capsGetCollectionPayloads(TollanCapsSession* session, uint32_t, const char*, const char* const** list)
{
    return capsGetPayloads(session, list);
}

int32_t capsGetPayloadDataKeys(TollanCapsSession* session, const char* payload, const char* const** list)
{
    if (!isPayloads(session))
        return kTollanCapsBadArgument;
    return session->keys(session->find(payload, true, 0), list);
}

int32_t capsGetPayloadData(TollanCapsSession* session, const char* payload, uint32_t, const char* key,
                           const char** value)
{
    if (!isPayloads(session))
        return kTollanCapsBadArgument;
    return session->value(session->find(payload, true, 0), key, value);
}

int32_t capsGetPayloads(TollanCapsSession* session, const char* const** list)
{
    if (!isPayloads(session))
        return kTollanCapsBadArgument;
    std::vector<std::string> names;
    for (const Entry& e : session->entries)
        names.push_back(e.name);
    return session->handOut(std::move(names), list);
}

int32_t capsGetLastModTime(uint32_t* time) { return modTime("payloads.txt", time); }
int32_t pcdGetLastModTime(uint32_t* time) { return modTime("domains.txt", time); }

} // extern "C"
