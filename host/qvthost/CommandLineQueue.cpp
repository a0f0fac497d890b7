/*
 * Turns a list of source files into a queue, runs it and empties it again, and prints the presets
 * and formats that can be chosen. CheckAddRequest looks at the file system alone, while
 * RunAddRequest needs the libraries: it settles the preset, makes the output folder, then builds
 * one group with one item per source. A source that cannot be added is counted and passed over,
 * and the count goes into the result. The encoding itself is left to RunQueue, which gets no queue
 * file from here.
 */
#include "CommandLineQueue.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "Interrupt.h"
#include "Job.h"
#include "Summary.h"
#include "QDR/ClassFactory.h"
#include "appground/Preferences.h"
#include "batch/BatchFactory.h"
#include "batch/HostConfig.h"
#include "batch/SourceFormat.h"
#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/FileTypes.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/SkyloomManager.h"
#include "writerhost/ExporterModule.h"

namespace qvthost {

namespace {

namespace stdfs = std::filesystem;
using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

std::string Reason(int error) { return std::strerror(error); }

// The path is tidied as text, so links are not followed: from /work, "out/../a.mov" becomes
// /work/a.mov. When the working directory cannot be read, the path comes back as it was given.
std::string Absolute(const std::string& path)
{
    std::error_code ec;
    const stdfs::path absolute = stdfs::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// Whether a new file can be made in the folder: made and removed again.
std::optional<std::string> CannotWriteIn(const std::string& folder)
{
    // mkstemp writes the chosen name over the six X in place, so the string must be writable, and
    // it then holds the name to unlink.
    std::string name = folder + "/.qvthost-write-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return Reason(errno);
    ::close(fd);
    ::unlink(name.c_str());
    // No text means that the folder takes a new file; the callers treat a text as the reason to
    // refuse.
    return std::nullopt;
}

// An empty list stands for a missing batch factory as well as for no exporter to show. The hidden
// modules left out here cannot be found by preset name either, but a preset file can still reach
// one, as ChoosePreset asks the encoder factory for it.
std::vector<Zq::IExporterModuleRef> VisibleModules()
{
    std::vector<Zq::IExporterModuleRef> visible;
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory)
        return visible;
    Zq::ExporterModuleList modules;
    factory->GetBatchEncoder(factory->GetBatch())->GetExporterModules(modules);
    for (const auto& module : modules)
        if (module && !module->HideInUI())
            visible.push_back(module);
    return visible;
}

std::string Hex(uint32_t value) { return UTF16to8(zereviz::utility::NumberToHexString(value)); }

// The format a new source falls back to when the last used one is gone.
constexpr uint32_t kFallbackClassID = 0x51565420;
constexpr uint32_t kFallbackFileType = 0x464C564E;

// The module must be set: RunAddRequest takes its name for the report without a check.
struct Choice {
    Zq::IExporterModuleRef module;
    TranscodeCore::IPresetRef preset; // none: the item picks, as the window's Add
};

// A preset file, or a preset of any format whose name (as shown, or its
// language-independent name) is the text: system presets first.
std::optional<Choice> ChoosePreset(const std::string& text, std::string& why)
{
    // A file goes before a name. Text that matches an existing file is never looked up as a preset
    // name, even when the file turns out not to hold a preset.
    const zereviz::filesupport::File file(UTF8to16(text));
    if (file.Exists()) {
        TranscodeCore::IPresetRef preset = TranscodeCore::FileBasedPresetHandler::ReadPresetFromFile(file.FullPath());
        // A class ID of 0 counts as a failed read, since no exporter could be looked up with it.
        if (!preset || preset->GetExporterClassID() == 0) {
            why = "--preset: not a preset file: " + text;
            return std::nullopt;
        }
        auto encoders =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        Zq::IExporterModuleRef module =
            encoders ? encoders->FindExporterModule(preset->GetExporterFileType(), preset->GetExporterClassID())
                     : Zq::IExporterModuleRef();
        // The preset can be read and still be of no use: its format needs an exporter that is
        // loaded now. Both IDs go into the message, so that the missing format can be named.
        if (!module) {
            why = "--preset: no loaded exporter writes the format of " + text + " (class " +
                  Hex(preset->GetExporterClassID()) + ", file type " + Hex(preset->GetExporterFileType()) + ")";
            return std::nullopt;
        }
        return Choice{module, preset};
    }
    const UTF16String name = UTF8to16(text);
    const auto modules = VisibleModules();
    // The system pass goes through all modules before the user pass begins, so a system preset of
    // the last module wins over a user preset of the first one. Within a pass the module order
    // decides between equal names.
    for (const bool system : {true, false})
        for (const auto& module : modules)
            for (const auto& preset : system ? QVTBatch::GetSystemPresets(module) : QVTBatch::GetUserPresets(module))
                if (preset && (preset->GetPresetName() == name || preset->GetPresetIDString() == name))
                    return Choice{module, preset};
    why = "--preset: no preset named \"" + text + "\" and no such file (qvthost --list-presets lists the presets)";
    return std::nullopt;
}

// The window's Add: the format last used (the front end's preference) when
// it fits the source, else the nearest one that does.
std::optional<Choice> ChooseAddFormat(const QVTBatch::IBatchItemGroupRef& group, std::string& why)
{
    const auto modules = VisibleModules();
    if (modules.empty()) {
        why = "--add: no exporter is loaded";
        return std::nullopt;
    }
    uint32_t classID = 0, fileType = 0;
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    // The two values only mean something as a pair. When either is missing both become 0, so that
    // a stored class is not combined with a file type that does not belong to it.
    if (!prefs.GetULongValue("LastFormatClassID", classID) || !prefs.GetULongValue("LastFormatFileType", fileType))
        classID = fileType = 0;
    const QVTBatch::SourceFormat chosen = QVTBatch::ChooseFormatForSource(
        modules, QVTBatch::GetSourceKind(group), classID, fileType, kFallbackClassID, kFallbackFileType);
    return Choice{chosen.module, chosen.preset};
}

} // namespace

// Answers with the first problem met, in the order sources, output folder, queue file. What it
// creates as a trial on the way is removed again, as a later check may still refuse the command
// line.
std::optional<std::string> CheckAddRequest(const AddRequest& request)
{
    if (request.files.empty())
        return "--add needs at least one file";
    for (const std::string& file : request.files) {
        std::error_code ec;
        // The status is that of a link's target, so a link to a regular file passes, while a
        // folder or a device is refused below.
        const auto status = stdfs::status(file, ec);
        if (!stdfs::exists(status))
            return "--add: no such file: " + file;
        if (!stdfs::is_regular_file(status))
            return "--add: not a file: " + file;
    }
    if (request.output) {
        const std::string& folder = *request.output;
        std::error_code ec;
        if (!stdfs::exists(folder, ec)) {
            // Made to know that it can be, and taken away again: the run
            // makes it once the preset is known too.
            stdfs::path made = stdfs::path(Absolute(folder));
            // Climbs to the topmost folder that is missing. For /media/a/b where only /media
            // exists, this ends at /media/a, so the removal below takes away both new folders and
            // nothing that was there before.
            while (made.has_parent_path() && made.parent_path() != made && !stdfs::exists(made.parent_path(), ec))
                made = made.parent_path();
            stdfs::create_directories(folder, ec);
            if (ec)
                return "--output: cannot make the folder " + folder + ": " + ec.message();
            std::optional<std::string> why = CannotWriteIn(folder);
            // Removed before the answer of the write trial is looked at, so the new folders go in
            // either case.
            stdfs::remove_all(made, ec);
            if (why)
                return "--output: cannot write in the folder " + folder + ": " + *why;
        } else {
            if (!stdfs::is_directory(folder, ec))
                return "--output: not a folder: " + folder;
            // Asked, not tried: a refused command line leaves the folder as it was.
            if (::access(folder.c_str(), W_OK | X_OK) != 0)
                return "--output: cannot write in the folder " + folder + ": " + Reason(errno);
        }
    }
    if (request.saveQueue) {
        // Made absolute first, because a bare "queue.xml" has no parent path; this way its folder
        // is the working directory.
        const stdfs::path parent = stdfs::path(Absolute(*request.saveQueue)).parent_path();
        std::error_code ec;
        if (!stdfs::is_directory(parent, ec))
            return "--save-queue: no such folder: " + parent.string();
        if (auto why = CannotWriteIn(parent.string()))
            return "--save-queue: cannot write in the folder " + parent.string() + ": " + *why;
    }
    return std::nullopt;
}

// Done needs both a successful run and no refused source. A preset that cannot be found and an
// output folder that cannot be made are refused before the queue is touched.
AddResult RunAddRequest(const AddRequest& request, std::ostream& report, std::ostream& errors)
{
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory) {
        errors << "qvthost: no batch factory\n";
        return AddResult::Refused;
    }
    std::string why;
    // A preset names the format of every source; without one each source
    // gets the format that fits it.
    std::optional<Choice> named;
    // Either branch settles whether there is a format at all before the output folder is made, so
    // a refusal here leaves no empty folder behind.
    if (request.preset) {
        named = ChoosePreset(*request.preset, why);
        if (!named) {
            errors << "qvthost: " << why << "\n";
            return AddResult::Refused;
        }
    } else if (VisibleModules().empty()) {
        errors << "qvthost: --add: no exporter is loaded\n";
        return AddResult::Refused;
    }
    if (request.output) {
        std::error_code ec;
        stdfs::create_directories(*request.output, ec);
        if (ec) {
            errors << "qvthost: --output: cannot make the folder " << *request.output << ": " << ec.message() << "\n";
            return AddResult::Refused;
        }
    }
    auto reportChoice = [&](const Choice& choice) {
        report << "qvthost: format " << UTF16to8(choice.module->GetName());
        if (choice.preset)
            report << ", preset " << UTF16to8(choice.preset->GetPresetName());
        report << "\n";
    };
    // A named format holds for the whole request and is reported once; otherwise the loop reports
    // the format picked for each source.
    if (named)
        reportChoice(*named);

    QVTBatch::IBatchRef queue = factory->GetBatch();
    TranscodeCore::SkyloomProject project;
    // Without a manager the project stays as constructed and is passed on like that.
    if (auto skyloom = TranscodeCore::GetSkyloomManager())
        skyloom->GetCurrentProject(project);
    const UTF16String folder =
        request.output ? zereviz::filesupport::Dir(UTF8to16(Absolute(*request.output))).FullPath() : UTF16String();
    size_t refused = 0;
    for (const std::string& file : request.files) {
        QVTBatch::IBatchItemGroupRef group;
        const QDR::Result made = factory->CreateBatchItemGroup(UTF8to16(Absolute(file)), group);
        // A failed import does not end the request: the source is counted and the next one is
        // tried.
        if (made < 0 || !group) {
            // The engine's text for an import failure, as the window shows it.
            const UTF16String why = TranscodeCore::ImportFailureText(made, UTF8to16(Absolute(file)));
            errors << "qvthost: not added " << file << ": "
                   << (why.empty() ? std::string("no importer opens it") : UTF16to8(why)) << " ("
                   << UTF16to8(zereviz::utility::NumberToHexString(uint32_t(made))) << ")\n";
            ++refused;
            continue;
        }
        // A fresh copy for each source. Keeping the choice outside the loop would carry the format
        // found for one source over to the next.
        std::optional<Choice> choice = named;
        if (!choice) {
            choice = ChooseAddFormat(group, why);
            if (!choice) {
                errors << "qvthost: " << why << "\n";
                return AddResult::Refused;
            }
            reportChoice(*choice);
        }
        // The output folder as the output name: the item names its file there.
        auto item = factory->CreateBatchItem(group, choice->module, folder, choice->preset, project, 0,
                                             zereviz::utility::Guid(), {});
        // The group is not in the queue yet, so skipping the source here leaves nothing behind to
        // run. The reason is asked for afterwards, as the missing item itself does not say why.
        if (!item) {
            const UTF16String unfit = QVTBatch::UnfitFormatReason(group, choice->module);
            errors << "qvthost: not added " << file << ": "
                   << (unfit.empty() ? std::string("no output was made") : UTF16to8(unfit)) << "\n";
            ++refused;
            continue;
        }
        // Item into group, then group into queue, and only once both exist: no group without an
        // output gets in this way.
        group->Add(item);
        queue->Add(group);
        const UTF16String presetName = item->GetPreset() ? item->GetPreset()->GetPresetName() : UTF16String();
        report << "qvthost: added " << file << " -> " << UTF16to8(item->GetOutputFileName())
               << (presetName.empty() ? "" : " (" + UTF16to8(presetName) + ")") << "\n";
    }
    if (request.saveQueue) {
        const UTF16String path = UTF8to16(Absolute(*request.saveQueue));
        // Saved before the run, so the file holds the items as they were added. A failed save ends
        // the request without encoding anything, since the user asked for the file as well.
        if (queue->Save(path) < 0) {
            errors << "qvthost: --save-queue: the queue could not be saved to " << *request.saveQueue << "\n";
            while (queue->GetBatchItemGrCount() > 0)
                queue->RemoveAt(0);
            return AddResult::ItemFailed;
        }
        report << "qvthost: queue saved to " << UTF16to8(path) << "\n";
    }
    // Starts as true for the case that no source was added and nothing runs; the refused count
    // then decides the result.
    bool done = true;
    if (queue->GetBatchItemGrCount() > 0)
        done = RunQueue(queue, {}, report);
    // Each item that did not end Done, with the reason its last event gives
    // (after a signal its one line says what happened).
    if (InterruptSignal() == 0)
        ReportFailedItems(queue, errors);
    while (queue->GetBatchItemGrCount() > 0)
        queue->RemoveAt(0);
    if (refused > 0)
        errors << "qvthost: " << refused << " of " << request.files.size() << " sources were not added\n";
    // With three sources, one refused and two encoded, done is true and refused is 1, which gives
    // ItemFailed.
    return done && refused == 0 ? AddResult::Done : AddResult::ItemFailed;
}

// The order is by module first, unlike the search in ChoosePreset. If the first module has a user
// preset and the second a system preset of the same name, the first is listed earlier but the
// second is the one that the name picks.
void ListPresets(std::ostream& out)
{
    out << "format\tkind\tname\tdescription\n";
    for (const auto& module : VisibleModules()) {
        const std::string format = UTF16to8(module->GetName());
        for (const bool system : {true, false})
            for (const auto& preset : system ? QVTBatch::GetSystemPresets(module) : QVTBatch::GetUserPresets(module))
                if (preset)
                    out << format << "\t" << (system ? "system" : "user") << "\t" << UTF16to8(preset->GetPresetName())
                        << "\t" << UTF16to8(preset->GetPresetComments()) << "\n";
    }
}

void ListFormats(std::ostream& out)
{
    out << "output formats (name\textension\tkind\tclass_filetype):\n";
    for (const auto& module : VisibleModules()) {
        // Audio is what remains when a module does no video. The single-frame question is asked
        // only of modules with video and no audio, so one that does both is listed as video+audio.
        const bool video = module->DoesVideo(), audio = module->DoesAudio();
        out << UTF16to8(module->GetName()) << "\t." << UTF16to8(module->GetDefaultExtension()) << "\t"
            << (video && audio ? "video+audio"
                : video        ? (module->SingleFrame() ? "still" : "video")
                               : "audio")
            << "\t" << Hex(module->GetClassID()) << "_" << Hex(module->GetFileType()) << "\n";
    }
    // The same list as the default job reports, with the extensions of a type in one column,
    // separated by spaces.
    out << "input formats (name\textensions):\n";
    for (const auto& [name, extensions] : ImportableTypes())
        out << name << "\t" << extensions << "\n";
}

} // namespace qvthost
