// Shared by the dialog tests: a counted data-exchange object, the trace
// capture, and a layout folder of the test's own.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "QDR/Directory.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/Debug.h"
#include "qelcore/String.h"

namespace frwtest {

// A caller's object that answers the IIDs it is given, and counts.
class CountedObject : public QDR::QDRUnknown {
public:
    explicit CountedObject(std::vector<QDR::IID> answers = {}) : mAnswers(std::move(answers)) {}
    uint32_t AddRef() override { return ++mCount; }
    uint32_t Release() override { return --mCount; } // lives on the test's stack
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        ++queries;
        *out = nullptr;
        if (iid == QDR::QDRUnknown::kIID) {
            *out = this;
            AddRef();
            return QDR::kSuccess;
        }
        for (const QDR::IID& a : mAnswers)
            if (a == iid) {
                *out = Face();
                AddRef();
                return QDR::kSuccess;
            }
        return QDR::Result(0x80004002); // no such interface: negative
    }
    virtual void* Face() { return this; }
    uint32_t Count() const { return mCount; }
    int queries = 0;

private:
    std::vector<QDR::IID> mAnswers;
    std::atomic<uint32_t> mCount{1};
};

// Collects the trace while it lives.
class TraceCapture {
public:
    TraceCapture()
    {
        zereviz::debug::SetTraceSink([this](std::string_view text) { mText += std::string(text); });
    }
    ~TraceCapture() { zereviz::debug::SetTraceSink({}); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

// Points the layout folder at a fresh folder of the test's own.
class ScriptFolder {
public:
    explicit ScriptFolder(const std::string& tag)
    {
        mPath =
            std::filesystem::temp_directory_path() / ("frwui-" + tag + "-" + std::to_string(std::random_device()()) +
                                                      "-" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(mPath);
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", zereviz::utility::UTF8to16(mPath.string()));
    }
    ~ScriptFolder()
    {
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", u"");
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    std::filesystem::path Path(const std::string& name) const { return mPath / name; }

private:
    std::filesystem::path mPath;
};

} // namespace frwtest
