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
        "proc",        "sysfs",      "devtmpfs", "devpts",   "cgroup",    "cgroup2",   "securityfs", "pstore",
        "bpf",         "debugfs",    "tracefs",  "mqueue",   "hugetlbfs", "configfs",  "fusectl",    "autofs",
        "binfmt_misc", "rpc_pipefs", "nsfs",     "efivarfs", "ramfs",     "selinuxfs",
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

namespace {
std::optional<std::string>& TestMountInfo()
{
    static std::optional<std::string> table;
    return table;
}
std::optional<std::map<std::string, bool>>& TestRemovable()
{
    static std::optional<std::map<std::string, bool>> flags;
    return flags;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder is the mount point or lies below it.
bool Holds(const std::string& mountPoint, const std::string& folder)
{
    if (mountPoint == "/")
        return !folder.empty() && folder[0] == '/';
    if (folder.compare(0, mountPoint.size(), mountPoint) != 0)
        return false;
    return folder.size() == mountPoint.size() || folder[mountPoint.size()] == '/';
}

bool IsRemovable(const std::string& device)
{
    {
        std::lock_guard lock(TableMutex());
        if (TestRemovable()) {
            auto it = TestRemovable()->find(device);
            return it != TestRemovable()->end() && it->second;
        }
    }
    // A partition has no flag of its own; its disk's is one folder up.
    for (const char* file : {"/removable", "/../removable"}) {
        const std::string flag = ReadFile("/sys/dev/block/" + device + file);
        if (!flag.empty())
            return flag[0] == '1';
    }
    return false;
}
} // namespace

FolderDrive GetFolderDrive(const std::string& folder)
{
    std::string table;
    {
        std::lock_guard lock(TableMutex());
        if (TestMountInfo())
            table = *TestMountInfo();
    }
    if (table.empty())
        table = ReadFile("/proc/self/mountinfo");
    FolderDrive best;
    std::string bestDevice, bestType;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field;
        if (!(fields >> id >> parent >> device >> root >> point >> options))
            continue;
        // Optional fields end at the lone hyphen; the file system follows.
        std::string type;
        while (fields >> field)
            if (field == "-") {
                fields >> type;
                break;
            }
        if (type.empty())
            continue;
        point = Unescape(point);
        if (!Holds(point, folder) || (!best.mountPoint.empty() && point.size() < best.mountPoint.size()))
            continue;
        best.mountPoint = point;
        best.readOnly = ("," + options + ",").find(",ro,") != std::string::npos;
        bestDevice = device;
        bestType = type;
    }
    if (best.mountPoint.empty())
        return best;
    if (bestType == "iso9660" || bestType == "udf")
        best.type = DriveType::CDROM;
    else if (bestType == "nfs" || bestType == "nfs4" || bestType == "cifs" || bestType == "smb3")
        best.type = DriveType::Remote;
    else if (bestType == "tmpfs" || bestType == "ramfs")
        best.type = DriveType::RAMDisk;
    else if (IsRemovable(bestDevice))
        best.type = DriveType::Removable;
    else
        best.type = DriveType::Fixed;
    return best;
}

namespace testing {
void SetMountInfoForTesting(const std::string* text, const std::map<std::string, bool>* removable)
{
    std::lock_guard lock(TableMutex());
    if (text)
        TestMountInfo() = *text;
    else
        TestMountInfo().reset();
    if (removable)
        TestRemovable() = *removable;
    else
        TestRemovable().reset();
}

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
