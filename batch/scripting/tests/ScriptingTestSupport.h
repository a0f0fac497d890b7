// Pieces of the batch scripting tests: the batch model's fixture with the
// script heap up, a script runner whose "record" function keeps what the
// script hands it, and a queue run on the UI loop.
#pragma once

#include "BatchModelSupport.h"

#include <filesystem>
#include <fstream>

#include "ScriptTier/ScriptTier.h"
#include "batch/BatchEncoder.h"
#include "batch/EncoderWrapper.h"
#include "batch/FileMediaComparator.h"
#include "batch/TranscodeCoreWrapper.h"
#include "qelcore/Debug.h"

namespace scripttest {

using namespace batchtest;
namespace fs = std::filesystem;

// Environment for one fixture: set before the exporters load, cleared after.
struct Env {
    std::vector<std::pair<std::string, std::string>> values;
    void Set() const
    {
        for (const auto& [k, v] : values)
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    void Clear() const
    {
        for (const auto& [k, v] : values)
            ::unsetenv(k.c_str());
    }
};

// Trace lines of the "Batch" category.
struct BatchTraceCapture {
    BatchTraceCapture()
    {
        zereviz::debug::SetTraceLevel("Batch", 6);
        zereviz::debug::SetTraceSink([this](std::string_view line) {
            std::lock_guard lock(mutex);
            text += line;
        });
    }
    ~BatchTraceCapture()
    {
        zereviz::debug::SetTraceSink({});
        zereviz::debug::SetTraceLevel("Batch", 0);
    }
    std::string Text()
    {
        std::lock_guard lock(mutex);
        return text;
    }
    std::mutex mutex;
    std::string text;
};

class ScriptingTest : public BatchModelTest {
protected:
    // Environment the exporters see when they load.
    virtual Env Environment() const { return {}; }

    void SetUp() override
    {
        Environment().Set();
        BatchModelTest::SetUp();
        if (HasFatalFailure())
            return;
        QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", false);
        ASSERT_EQ(IngestHost::LoadImporter(U16(QVT_TIFFIN_PATH)), QDR::kSuccess);
        mQueue = QVTBatch::Batch::GetInstance();
        mEncoder = QVTBatch::BatchEncoder::GetInstance();
        mEncoder->SetBatch(mQueue);
        ZjqCore::Engine::DefineGlobalFunction("record", [this](ZjqCore::Array& a, ZjqCore::Variant&) {
            for (size_t i = 0; i < a.GetCount(); ++i)
                recorded.push_back(a[i]);
        });
    }
    void TearDown() override
    {
        if (mEncoder) {
            mEncoder->Stop(false);
            Deliver();
            mEncoder->GetProgressCallback()();
        }
        while (mQueue && mQueue->GetBatchItemGrCount() > 0)
            mQueue->RemoveAt(0);
        Deliver();
        mEncoder = nullptr;
        mQueue = nullptr;
        BatchModelTest::TearDown();
        Environment().Clear();
    }

    // Runs script text; "" when it ran, else the error with its line.
    std::string Run(const std::string& text)
    {
        ZjqCore::ErrorRecord error;
        if (ScriptTier::RunScript(text, "test.js", &error) != ZjqCore::kNoError)
            return error.text + " at line " + std::to_string(error.line);
        return "";
    }
    static std::string Q(const std::string& path) { return "'" + path + "'"; }

    // Starts the encoder and runs the UI loop with the next-item callback
    // until it stops with nothing waiting.
    bool RunQueue() { return batchtest::RunQueueToTheEnd(mEncoder, mQueue); }

    double Num(size_t i) const
    {
        const double* d = i < recorded.size() ? recorded[i].Get<double>() : nullptr;
        return d ? *d : -12345.0;
    }
    std::u16string Text(size_t i) const
    {
        const auto* s = i < recorded.size() ? recorded[i].Get<zereviz::UTF16String>() : nullptr;
        return s ? *s : u"<not a text>";
    }
    bool Bool(size_t i) const
    {
        const bool* b = i < recorded.size() ? recorded[i].Get<bool>() : nullptr;
        return b && *b;
    }
    ZjqCore::Variant::StringList List(size_t i) const
    {
        const auto* l = i < recorded.size() ? recorded[i].Get<ZjqCore::Variant::StringList>() : nullptr;
        return l ? *l : ZjqCore::Variant::StringList{u"<not a list>"};
    }

    std::vector<ZjqCore::Variant> recorded;
    QVTBatch::IBatchRef mQueue;
    QVTBatch::IBatchEncoderRef mEncoder;
};

} // namespace scripttest
