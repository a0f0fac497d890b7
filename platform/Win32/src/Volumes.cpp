#include "Win32/Volumes.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace Win32 {

namespace {
std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}
std::optional<std::string>& TestTable()
{
    static std::optional<std::string> table;
    return table;
}

std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            int v = 0;
            bool octal = true;
            for (size_t k = 1; k <= 3; ++k) {
                char c = i + k < field.size() ? field[i + k] : 'x';
                if (c < '0' || c > '7') {
                    octal = false;
                    break;
                }
                v = v * 8 + (c - '0');
            }
            if (octal) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool IsPseudo(const std::string& type)
{
    static const std::set<std::string> pseudo = {
        "proc",     "sysfs",    "devtmpfs", "devpts",     "cgroup",   "cgroup2",  "securityfs", "pstore",
        "bpf",      "debugfs",  "tracefs",  "mqueue",     "hugetlbfs", "configfs", "fusectl",   "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs", "efivarfs", "ramfs",    "selinuxfs",
    };
    return pseudo.count(type) != 0;
}

std::string ReadTable()
{
    {
        std::lock_guard lock(TableMutex());
        if (TestTable())
            return *TestTable();
    }
    std::ifstream in("/proc/self/mounts");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::vector<std::string> ListMountPoints()
{
    std::vector<std::string> out;
    std::istringstream lines(ReadTable());
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, point, type;
        if (!(fields >> device >> point >> type))
            continue;
        if (IsPseudo(type))
            continue;
        out.push_back(Unescape(point));
    }
    return out;
}

bool IsVolumeMounted(const std::string& mountPoint)
{
    for (const auto& p : ListMountPoints())
        if (p == mountPoint)
            return true;
    return false;
}

namespace testing {
void SetMountTableForTesting(const std::string* text)
{
    std::lock_guard lock(TableMutex());
    if (text)
        TestTable() = *text;
    else
        TestTable().reset();
}
} // namespace testing

} // namespace Win32
