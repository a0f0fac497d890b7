/*
 * Runs a script and then the queue it filled. RunScriptFile reads the text, defines "print" before
 * the script can call it, and runs the top level. It then turns the UI loop, with the encoder's
 * progress callback as idle call, until the encoder is stopped and no message is pending. Errors
 * from the script's handlers are collected between turns of that loop; failed items are read from
 * the queue after it.
 */
#include "Script.h"

#include <chrono>
#include <functional>

#include "QDR/ClassFactory.h"
#include "QDR/UILoop.h"
#include "ScriptTier/ScriptTier.h"
#include "batch/BatchFactory.h"
#include "batch/ScriptBinding.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace qvthost {

namespace {

// False only when the file does not exist; an empty file is read as an empty script.
bool ReadText(const std::string& path, std::string& out)
{
    const zereviz::filesupport::File file(zereviz::utility::UTF8to16(path));
    if (!file.Exists())
        return false;
    zereviz::filesupport::IPlatformByteStream in(file);
    out.resize(size_t(in.Length()));
    // The text is cut to the count ReadBlock returns, so a short read leaves no zero bytes at the
    // end.
    out.resize(out.empty() ? 0 : in.ReadBlock(out.data(), out.size()));
    return true;
}

// The message's line breaks as single blanks, one report line per item.
std::string OneLine(const zereviz::UTF16String& text)
{
    std::string out;
    for (char c : zereviz::utility::UTF16to8(text)) {
        if (c == '\r' || c == '\n') {
            // A run of breaks gives one blank and leading breaks give none: "a\r\n\r\nb" becomes
            // "a b".
            if (!out.empty() && out.back() != ' ')
                out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// "script error: FILE:LINE: text", or for a script stopped at the time
// limit "script stopped: FILE:LINE: text".
std::string Described(const ZjqCore::ErrorRecord& error)
{
    // RunScriptFile splits this text at its first colon to insert a handler's name, so the leading
    // word must not contain one.
    return std::string(error.code == ZjqCore::kErrorTimeLimit ? "stopped" : "error") + ": " + error.file + ":" +
           std::to_string(error.line) + ": " + error.text +
           (error.code == ZjqCore::kErrorTimeLimit ? " (--script-time-limit)" : "");
}

} // namespace

bool RunScriptFile(const std::string& path, std::ostream& out, std::ostream& errors)
{
    std::string text;
    if (!ReadText(path, text)) {
        errors << "qvthost: --script: cannot read " << path << "\n";
        return false;
    }
    // The lambda holds out by reference, so out must outlive every script that can still call
    // "print".
    ZjqCore::Engine::DefineGlobalFunction("print", [&out](ZjqCore::Array& arguments, ZjqCore::Variant&) {
        std::string line;
        for (size_t i = 0; i < arguments.GetCount(); ++i) {
            // A value that Convert leaves unwritten prints as "null". List items are joined by
            // commas and arguments by blanks: x and the list a, b print as "x a,b".
            zereviz::UTF16String part = u"null";
            if (const auto* list = arguments[i].Get<ZjqCore::Variant::StringList>()) {
                part.clear();
                for (const auto& item : *list)
                    part += (part.empty() ? u"" : u",") + item;
            } else {
                ScriptTier::VariantToType::Convert(arguments[i], part);
            }
            line += (i ? " " : "") + zereviz::utility::UTF16to8(part);
        }
        out << line << "\n";
    });

    ZjqCore::ErrorRecord error;
    // An error here returns before the idle call is added, so this function does not drive items
    // the script had already queued.
    if (ScriptTier::RunScript(text, path, &error) != ZjqCore::kNoError) {
        errors << "qvthost: script " << Described(error) << "\n";
        return false;
    }

    // The queue runs from the idle call, as in the host's own loop; the
    // script's events arrive as the loop delivers the posted messages.
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory)
        return false;
    QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(factory->GetBatch());
    std::function<void()> next = encoder->GetProgressCallback();
    const auto idle = QDR::UILoop::AddIdleCallback([next] {
        next();
        return false;
    });
    bool failed = false;
    for (;;) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(20));
        // An error raised in one of the script's own handlers ends the run.
        std::string handler;
        // Asked before the check for the end, so an error raised during the last turn still fails
        // the run.
        if (QVTBatch::TakeScriptHandlerError(handler, error)) {
            const std::string described = Described(error);
            // "error: a.js:12: text" from the handler onEnd is written as "error in onEnd:
            // a.js:12: text".
            errors << "qvthost: script " << described.substr(0, described.find(':')) << " in " << handler
                   << described.substr(described.find(':')) << "\n";
            failed = true;
            if (encoder->GetState() != QVTBatch::BatchEncoder::kStopped)
                encoder->Stop(false);
            break;
        }
        if (encoder->GetState() == QVTBatch::BatchEncoder::kStopped && QDR::UILoop::PendingCount() == 0) {
            // Delivering the last messages can run script handlers, and these may start the
            // encoder or post more. Both conditions are therefore tested again before the loop is
            // left.
            QDR::UILoop::RunUntilIdle();
            if (encoder->GetState() == QVTBatch::BatchEncoder::kStopped && QDR::UILoop::PendingCount() == 0)
                break;
        }
    }
    // Both ways out of the loop pass here, so the callback does not stay registered after the run.
    QDR::UILoop::RemoveIdleCallback(idle);
    // The script hears only that an item failed; the errors say why, and
    // the run fails with it.
    if (QVTBatch::IBatchRef queue = factory->GetBatch())
        for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g)
            if (auto group = queue->GetBatchItemGr(g))
                for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
                    if (auto item = group->GetBatchItem(i); item && item->GetStatus() == QVTBatch::kStatusFailed) {
                        // The title stands in when the event has no description.
                        const auto event = item->GetLastEvent();
                        errors << "qvthost: failed " << zereviz::utility::UTF16to8(item->GetOutputFileName()) << ": "
                               << OneLine(event.description.empty() ? event.title : event.description) << "\n";
                        failed = true;
                    }
    return !failed;
}

} // namespace qvthost
