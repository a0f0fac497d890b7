#include "TestSupport.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace xmptest {

Meta Parse(const std::string& packet)
{
    Meta meta;
    meta.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()), 0);
    return meta;
}

std::string Serialize(const Meta& meta)
{
    std::string out;
    meta.SerializeToBuffer(&out, 0, 0, "", "", 0);
    return out;
}

std::string Packet(const std::string& body, const std::string& extraNamespaces)
{
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
           " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\""
           " xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\""
           " xmlns:stDim=\"http://ns.adobe.com/xap/1.0/sType/Dimensions#\""
           " xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\""
           " xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\" " +
           extraNamespaces + ">" + body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

ScratchDir::ScratchDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        mDir = base / ("tollanxmp-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        if (std::filesystem::create_directories(mDir))
            break;
    }
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int RunTool(const std::vector<std::string>& argv, std::string* out, std::string* err)
{
    ScratchDir dir;
    std::string outPath = dir.Path("out").string(), errPath = dir.Path("err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out)
        *out = ReadFile(outPath);
    if (err)
        *err = ReadFile(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* path) { return path && *path && ::access(path, X_OK) == 0; }

const Json* Json::Find(const std::string& key) const
{
    for (const auto& [k, v] : members)
        if (k == key)
            return &v;
    return nullptr;
}

namespace {
struct JsonReader {
    const std::string& s;
    size_t i = 0;
    void Space()
    {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
    }
    [[noreturn]] void Bad() { throw std::runtime_error("bad JSON at " + std::to_string(i)); }
    void Expect(char c)
    {
        Space();
        if (i >= s.size() || s[i] != c)
            Bad();
        ++i;
    }
    static void PutUTF8(std::string& out, uint32_t c)
    {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    std::string String()
    {
        Expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            if (s[i] == '\\') {
                ++i;
                char e = s.at(i++);
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    uint32_t c = std::stoul(s.substr(i, 4), nullptr, 16);
                    i += 4;
                    if (c >= 0xD800 && c <= 0xDBFF && s.compare(i, 2, "\\u") == 0) {
                        uint32_t lo = std::stoul(s.substr(i + 2, 4), nullptr, 16);
                        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                        i += 6;
                    }
                    PutUTF8(out, c);
                    break;
                }
                default: out += e;
                }
            } else {
                out += s[i++];
            }
        }
        Expect('"');
        return out;
    }
    Json Value()
    {
        Space();
        Json v;
        if (i >= s.size())
            Bad();
        char c = s[i];
        if (c == '{') {
            v.kind = Json::Object;
            ++i;
            Space();
            if (s[i] == '}') {
                ++i;
                return v;
            }
            for (;;) {
                std::string key = String();
                Expect(':');
                v.members.push_back(Json::Member{std::move(key), Value()});
                Space();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++i;
            Space();
            if (s[i] == ']') {
                ++i;
                return v;
            }
            for (;;) {
                v.items.push_back(Value());
                Space();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.text = String();
            return v;
        }
        if (s.compare(i, 4, "true") == 0) {
            v.kind = Json::Bool;
            v.boolean = true;
            i += 4;
            return v;
        }
        if (s.compare(i, 5, "false") == 0) {
            v.kind = Json::Bool;
            i += 5;
            return v;
        }
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            return v;
        }
        v.kind = Json::Number;
        size_t start = i;
        while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || std::strchr("+-.eE", s[i])))
            ++i;
        if (i == start)
            Bad();
        v.text = s.substr(start, i - start);
        return v;
    }
};
} // namespace

Json ParseJson(const std::string& text)
{
    JsonReader r{text};
    return r.Value();
}

} // namespace xmptest
