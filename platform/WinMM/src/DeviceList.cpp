/*
 * Builds the list of wave devices, either from the text file that an environment variable names
 * or, without one, from ALSA's default PCM once per direction. In the file a line with output or
 * input starts an entry, and the key and value lines after it fill that entry. The result is then
 * filtered by direction, and a device's position in the filtered list is its identifier. Nothing
 * is cached, so a change to the file or variable shows at the next call and can shift identifiers.
 */
#include "WinMM/DeviceList.h"

#include <alsa/asoundlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "qelcore/String.h"

namespace WinMM {

namespace {

// Carriage return counts as blank, so files with CRLF line ends parse the same. Text made of
// blanks alone gives an empty string.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// On an unknown word the output is left unset, so callers must check the result before using it.
bool ParseCall(const std::string& word, Call& out)
{
    static const std::pair<const char*, Call> kCalls[] = {{"open", Call::Open},
                                                          {"start", Call::Start},
                                                          {"write", Call::Write},
                                                          {"reset", Call::Reset},
                                                          {"close", Call::Close}};
    for (auto& [name, call] : kCalls)
        if (word == name) {
            out = call;
            return true;
        }
    return false;
}

// Product names are what fits the capability record: 31 UTF-16 units.
std::u16string ProductName(const std::string& utf8)
{
    // The cut comes after the conversion because the limit counts UTF-16 units, not UTF-8 bytes.
    std::u16string name = zereviz::utility::UTF8to16(utf8);
    if (name.size() > 31)
        name.resize(31);
    return name;
}

std::vector<DeviceEntry> ParseFile(const std::string& path)
{
    std::vector<DeviceEntry> out;
    std::ifstream in(path);
    // A file that cannot be opened gives an empty list, not the default device.
    if (!in)
        return out;
    std::string line;
    DeviceEntry* current = nullptr;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : Trim(line.substr(space));
        if (key == "output" || key == "input") {
            out.emplace_back();
            // Adding an entry may move the vector's storage, so the pointer is taken afresh after
            // each addition.
            current = &out.back();
            current->input = key == "input";
            continue;
        }
        // Settings before the first output or input line belong to no device and are dropped.
        if (!current)
            continue;
        if (key == "pcm")
            current->pcm = value;
        else if (key == "config")
            current->config = value;
        else if (key == "name")
            current->name = ProductName(value);
        else if (key == "longname")
            current->longName = zereviz::utility::UTF8to16(value);
        else if (key == "channels") {
            const long n = std::strtol(value.c_str(), nullptr, 10);
            // Numbers out of range fall back to 2, as 70000 does, while text without digits parses
            // as 0 and is kept as 0.
            current->channels = uint16_t(n >= 0 && n <= 65535 ? n : 2);
        } else if (key == "dschannels") {
            const long n = std::strtol(value.c_str(), nullptr, 10);
            current->dsChannels = uint16_t(n >= 0 && n <= 65535 ? n : 0);
        } else if (key == "preferred")
            current->preferred = value.empty() || value == "yes";
        else if (key == "pacing")
            current->pacing = value == "immediate" ? Pacing::Immediate : Pacing::Nominal;
        else if (key == "hang") {
            Call c;
            if (ParseCall(value, c))
                current->hangs.push_back(c);
        } else if (key == "fail") {
            std::istringstream words(value);
            std::string call;
            uint32_t code = 1;
            words >> call >> code;
            Call c;
            // Zero would mean success, so it becomes 1. Thus "open 4" fails with 4, while "open",
            // "open 0" and "open x" fail with 1.
            if (ParseCall(call, c))
                current->failures.emplace_back(c, code ? code : 1);
        }
    }
    return out;
}

// ALSA's "default" PCM, named from its device hint when there is one.
DeviceEntry DefaultDevice(bool input)
{
    DeviceEntry e;
    e.input = input;
    e.pcm = "default";
    e.preferred = true;
    std::string description = "ALSA default";
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints) {
        for (void** h = hints; *h; ++h) {
            char* name = snd_device_name_get_hint(*h, "NAME");
            if (name && std::string(name) == "default") {
                // The hint strings are allocated for the caller, so both DESC and NAME are freed
                // here, apart from the hint list itself.
                if (char* desc = snd_device_name_get_hint(*h, "DESC")) {
                    std::string d = desc;
                    std::free(desc);
                    // A description may span several lines and the first one is kept. Without a
                    // line break, find gives npos and the whole text stays.
                    d = d.substr(0, d.find('\n'));
                    if (!d.empty())
                        description = d;
                }
            }
            std::free(name);
        }
        snd_device_name_free_hint(hints);
    }
    e.name = ProductName(description);
    return e;
}

} // namespace

std::vector<DeviceEntry> Devices(bool input)
{
    std::vector<DeviceEntry> all;
    const char* file = std::getenv("QVT_WAVE_DEVICES");
    if (file && *file)
        all = ParseFile(file);
    else
        all = {DefaultDevice(false), DefaultDevice(true)};
    std::vector<DeviceEntry> out;
    for (auto& e : all)
        if (e.input == input)
            out.push_back(std::move(e));
    return out;
}

} // namespace WinMM
