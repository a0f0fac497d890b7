#include "Runner.h"

#include <map>

#include "Win32/ChildProcess.h"
#include "Win32/Executable.h"

namespace NimboSetupRunner {

// A "-" inside a word (a folder or file name such as /opt/my-apps) is part
// of the value: only one that starts a word starts a piece.
std::vector<std::string> SplitAtDash(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' || (i > 0 && text[i - 1] != ' ' && text[i - 1] != '\t'))
            continue;
        pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

std::string RunnerFolder(const std::string& ownPath)
{
    size_t at = ownPath.find("NimboSetupRunner.exe");
    return at == std::string::npos ? ownPath : ownPath.substr(0, at);
}

namespace {

// Puts a path value in double quotes after the runner folder and removes
// the quotes the value brought: the first of two quotes in a row, and a
// quote after a folder separator ("\" as the other platform writes it,
// "/" as this one does).
std::string QuotePathValue(const std::string& value, const std::string& runnerFolder)
{
    std::string quoted = "\"" + runnerFolder + value + "\"";
    for (size_t at; (at = quoted.find("\"\"")) != std::string::npos;)
        quoted.erase(at, 1);
    for (;;) {
        size_t back = quoted.find("\\\"");
        size_t slash = quoted.find("/\"");
        size_t at = back < slash ? back : slash;
        if (at == std::string::npos)
            break;
        quoted.erase(at + 1, 1);
    }
    return quoted;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

std::string BuildCommandLine(const std::string& commandLine, const std::string& runnerFolder)
{
    std::map<std::string, std::string> settings;
    for (const std::string& piece : SplitAtDash(commandLine)) {
        if (piece.empty())
            continue;
        size_t blank = piece.find(' ');
        std::string key = piece.substr(0, blank);
        std::string value = blank == std::string::npos ? std::string() : piece.substr(blank + 1);
        if (value.size() > 1 && value.back() == ' ')
            value.pop_back();
        if (key.find("nimboRuntime") != std::string::npos || key.find("nimboAppPath") != std::string::npos)
            value = QuotePathValue(value, runnerFolder);
        settings[key] = value;
    }
    std::string line;
    auto found = settings.find("nimboRuntime");
    line += found == settings.end() ? std::string() : found->second;
    line += ' ';
    for (const char* flag : {"silent", "desktopShortcut", "programMenu"}) {
        if (settings.count(flag))
            line += std::string("-") + flag + " ";
    }
    if ((found = settings.find("location")) != settings.end())
        line += "-location " + found->second + " ";
    if ((found = settings.find("nimboAppPath")) != settings.end())
        line += found->second + " ";
    line.pop_back();
    return line;
}

std::string JoinArguments(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& a : arguments) {
        if (!line.empty())
            line += ' ';
        if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) {
            line += a;
            continue;
        }
        line += '"';
        for (size_t i = 0;; ++i) {
            size_t backslashes = 0;
            while (i < a.size() && a[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i == a.size()) {
                // Doubled, so the closing quote stays a quote.
                line.append(backslashes * 2, '\\');
                break;
            }
            if (a[i] == '"') {
                line.append(backslashes * 2 + 1, '\\');
                line += '"';
            } else {
                line.append(backslashes, '\\');
                line += a[i];
            }
        }
        line += '"';
    }
    return line;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> words;
    const std::string& s = commandLine;
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    if (i == s.size())
        return words;
    // The program: a double-quoted run, or up to the next blank.
    std::string program;
    if (s[i] == '"') {
        size_t end = s.find('"', i + 1);
        program = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        i = end == std::string::npos ? s.size() : end + 1;
    } else {
        while (i < s.size() && !IsBlank(s[i]))
            program += s[i++];
    }
    words.push_back(program);
    for (;;) {
        while (i < s.size() && IsBlank(s[i]))
            ++i;
        if (i == s.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\\') {
                size_t backslashes = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < s.size() && s[i] == '"') {
                    word.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                } else {
                    word.append(backslashes, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    word += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else if (IsBlank(c) && !quoted) {
                break;
            } else {
                word += c;
                ++i;
            }
        }
        words.push_back(word);
    }
    return words;
}

int RunAndWait(const std::string& commandLine)
{
    int result = 100;
    Win32::ChildProcess child;
    if (Win32::CreateChildProcess(SplitCommandLine(commandLine), &child)) {
        while (Win32::WaitForChildProcess(&child, 100) == Win32::WAIT_TIMEOUT) {
        }
        uint32_t code = 0;
        if (Win32::GetChildExitCode(child, &code))
            result = int(code);
        Win32::CloseChildProcess(&child);
    }
    return result;
}

int NimboSetupRunnerMain(const std::string& commandLine)
{
    std::string ownPath = Win32::GetExecutablePath();
    if (ownPath.empty())
        return -1;
    return RunAndWait(BuildCommandLine(commandLine, RunnerFolder(ownPath)));
}

} // namespace NimboSetupRunner
