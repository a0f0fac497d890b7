// Texts for failed imports and exports, output file lists and disk checks.
#include "transcodecore/MediaHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "EngineTrace.h"
#include "HoneybellSupport/SDKErrors.h"
#include "IngestHost/IngestHost.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Localizer.h"
#include "sdk/HostMediaSuites.h"
#include "transcodecore/FileTypes.h"

namespace TranscodeCore {

namespace {

// Turns result codes into localised messages. GetImporterErrorStringForResult and
// ExportResultToErrorString look a code up in fixed tables, while ImportFailureText and
// ExportFailureText first look at the files themselves and at failures recorded elsewhere, because
// these often say more than the code. On the import side the checks run from the plainest cause to
// the vaguest, and the table text comes last. The two functions at the end are separate helpers
// that build output paths and report which paths already exist.
struct CodeText {
    uint32_t code;
    // The whole localisation entry: an identifier up to the equals sign, then the English text.
    const char* key;
};

// Used for every import code that has no row below, zero included.
constexpr char kImporterDefault[] =
    "$$$/QVT/TranscodeCore/ErrorImporterInvalidPreferences=Could not read from source. Please check the settings and "
    "try again.";
// Shared by the import and export tables, so one wording serves both.
constexpr char kFileOpenFailed[] = "$$$/QVT/TranscodeCore/ErrorImporterFileOpenFailed=Could not open source file. "
                                   "Please check that file exists with correct permissions.";

constexpr CodeText kImporterTexts[] = {
    {0xA00F0006, "$$$/QVT/TranscodeCore/ErrorImporterInsufficientMemory=Insufficient memory to open the source file."},
    {0xA0070064, "$$$/QVT/TranscodeCore/ErrorImporterNotFound=The file format is not supported."},
    {0xA0070066, "$$$/QVT/TranscodeCore/ErrorImporterBadFile=The source file appears to be corrupted. Please check "
                 "that it is a valid file."},
    {0xA0070069, "$$$/QVT/TranscodeCore/ErrorImporterNoContent=The source file does not have any importable content."},
    {0xA007006B, "$$$/QVT/TranscodeCore/ErrorImporterBadCompression=The compression type of the source file could not "
                 "be recognized. Please check that its a valid file."},
    {0xA007006C, "$$$/QVT/TranscodeCore/ErrorImporterBadCodec=The source file has an invalid codec. Please check that "
                 "it is a valid file."},
    {0xA007007F, "$$$/QVT/TranscodeCore/ErrorImporterBadHeader=The source file has bad header. Please check that it is "
                 "a valid file."},
    {0xA0070080, "$$$/QVT/TranscodeCore/ErrorImporterUnsupportedCompression=The source compression type is not "
                 "supported."},
    {0xA0070081, kFileOpenFailed},
    {0xA0140067, kFileOpenFailed},
    {0xA0070082, "$$$/QVT/TranscodeCore/ErrorImporterFileHasNoImportableStreams=Source file has no importable streams. "
                 "Please check that its a valid video/audio file."},
    {0xA0070083, "$$$/QVT/TranscodeCore/ErrorImporterFileReadFailed=Source file could not be read. Please check that "
                 "file has correct permissions."},
    {0xA0070084, "$$$/QVT/TranscodeCore/ErrorImporterUnsupportedAudioFormat=Source audio format is not supported."},
    {0xA0070085, "$$$/QVT/TranscodeCore/ErrorImporterUnsupportedVideoBitDepth=Unsupported video bit depth in source "
                 "file."},
    {0xA0070086, "$$$/QVT/TranscodeCore/ErrorImporterDecompressionError=Error while decompressing the source file."},
    {0xA0070087, "$$$/QVT/TranscodeCore/ErrorImporterUnsupportedColourModel=The colour model of the source file (such "
                 "as CMYK or Lab) is not supported."},
};

// ExportFailureText recognises the generic case by this array's address, so the table row and the
// fallback must both use this constant and not a copy of its text.
constexpr char kExportGeneric[] = "$$$/QVT/batch/ExportErrorGeneric=Error compiling movie.^n^n Unknown error.";

constexpr CodeText kExportTexts[] = {
    {0xA0070208, kExportGeneric},
    {0xA0140067, kFileOpenFailed},
    {0xA0070209, "$$$/QVT/batch/ExportErrorDiskFull=Error compiling movie.^n^nDisk Full."},
    {0xA007020A, "$$$/QVT/batch/ExportErrorMemory=Error compiling movie.^n^nOut of memory."},
    {0xA007020B, "$$$/QVT/batch/ExportErrorFileNotFound=Error compiling movie.^n^nFile not found."},
    {0xA007020C, "$$$/QVT/batch/ExportErrorPermission=Error compiling movie.^n^nYou do not have permission to create "
                 "or delete the output file."},
    {0xA007020D, "$$$/QVT/batch/ExportErrorOpen=Error compiling movie.^n^nUnable to create or open output file."},
    {0xA007020E, "$$$/QVT/batch/ExportErrorDupe=Error compiling movie.^n^nDuplicate file."},
    {0xA007020F, "$$$/QVT/batch/ExportErrorIO=Error compiling movie.^n^nI/O Error."},
    {0xA0070210, "$$$/QVT/batch/ExportErrorInUse=Unable to save file. Destination file is in use by Tollan Reelmill."},
    {0xA0070211, "$$$/QVT/batch/ExportErrorInvalidDrive=Error compiling movie.^n^nInvalid output drive."},
    {0xA0070212, "$$$/QVT/batch/ExportErrorCodec=Error compiling movie.^n^nCodec compression error.^n^nThis codec may "
                 "be unable to support the requested frame size, or there may be a hardware or memory problem."},
    {0xA0070217, "$$$/QVT/batch/ExportErrorTooLong=Error compiling movie.^n^nThe output would be larger than the "
                 "format can hold."},
    {0xA0070218, "$$$/QVT/batch/ExportErrorCodecIncompatibleVideo=Incompatible Video Codec found in the preset. Preset "
                 "load failed."},
    {0xA0070219, "$$$/QVT/batch/ExportErrorCodecIncompatibleAudio=Incompatible Audio Codec found in the preset. Preset "
                 "load failed."},
};

// A linear search in which the first row with the code wins. When none matches, the fallback
// pointer itself is returned, so a caller can compare addresses to see that nothing specific was
// found.
template <size_t N>
const char* Find(const CodeText (&table)[N], int32_t code, const char* fallback)
{
    // The table holds the codes unsigned because they have the top bit set; the cast brings them
    // to the signed form callers pass.
    for (const CodeText& entry : table)
        if (int32_t(entry.code) == code)
            return entry.key;
    return fallback;
}

// The localiser leaves the texts' "^n" escape as it stands; it is a line
// feed, which the message boxes want as a carriage return and line feed.
zereviz::UTF16String WithWindowsLineEnds(zereviz::UTF16String text)
{
    // The escapes must become line feeds first, since the loop below looks only for those.
    zereviz::utility::ReplaceAllStringInString(text, u"^n", u"\n");
    zereviz::UTF16String out;
    out.reserve(text.size());
    // Each line feed gets a carriage return in front, so "a^n^nb" ends with two full pairs between
    // the letters. The input is expected to hold bare line feeds; an existing pair would gain a
    // second carriage return.
    for (char16_t c : text) {
        if (c == u'\n')
            out.push_back(u'\r');
        out.push_back(c);
    }
    return out;
}

} // namespace

zereviz::UTF16String GetImporterErrorStringForResult(int32_t code)
{
    return zereviz::config::Localize(Find(kImporterTexts, code, kImporterDefault));
}

// Explains a failed import of the given path. Each early return assumes the tests above it have
// passed, so their order matters: existence, folder, permission, size, extension, and only then
// the code.
zereviz::UTF16String ImportFailureText(int32_t code, const zereviz::UTF16String& path)
{
    using zereviz::config::Localize;
    // The system calls below take bytes, so the path is converted to UTF-8 once for both.
    const std::string native = zereviz::utility::UTF16to8(path);
    struct stat st {};
    // stat follows links, so a link whose target is gone is reported as missing too.
    if (path.empty() || ::stat(native.c_str(), &st) != 0)
        return Localize("$$$/QVT/TranscodeCore/ErrorSourceMissing=The source file does not exist.");
    // This comes before the access test because a folder can be readable and would pass it.
    if (S_ISDIR(st.st_mode))
        return Localize("$$$/QVT/TranscodeCore/ErrorSourceFolder=The source is a folder, not a file.");
    if (::access(native.c_str(), R_OK) != 0)
        return Localize("$$$/QVT/TranscodeCore/ErrorSourceUnreadable=The source file cannot be read: permission "
                        "denied.");
    // Only regular files are judged by size; a pipe or device can report 0 and still deliver data.
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return Localize("$$$/QVT/TranscodeCore/ErrorSourceEmpty=The source file is empty.");
    FileTypeList types;
    GetSupportedImportFileTypes(types);
    const zereviz::UTF16String extension = QDR::PathUtils::GetExtensionPart(path);
    // Drops the leading dot, so ".mov" is compared as "MOV". The test for empty keeps substr from
    // starting past the end of the string.
    zereviz::UTF16String upper = extension.empty() ? extension : extension.substr(1);
    // Only ASCII letters are raised, so the result does not depend on the locale. The lookup is
    // exact, so the registered extensions must be in upper case and without a dot.
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
    // A set removes extensions shared by several types and puts the list in the message in sorted
    // order.
    std::set<zereviz::UTF16String> taken;
    for (const FileType& type : types)
        taken.insert(type.mExtensions.begin(), type.mExtensions.end());
    // With no registered extensions at all the test is skipped; otherwise every file would be
    // refused here with an empty list.
    if (!taken.empty() && !taken.count(upper)) {
        zereviz::UTF16String list;
        // Builds a text such as ".AVI, .MOV": the first entry gets a dot, later ones a comma, a
        // space and a dot.
        for (const zereviz::UTF16String& e : taken)
            list += (list.empty() ? u"." : u", .") + e;
        return Localize(
            "$$$/QVT/TranscodeCore/ErrorSourceUnlistedType=No importer takes files of the type @0. The "
            "types taken are @1.",
            {extension.empty() ? Localize("$$$/QVT/TranscodeCore/NoExtension=without extension") : extension, list});
    }
    // The file is there and reads: the importer could not make sense of it,
    // or what it made of it holds nothing (the engine's own no-content code).
    int32_t shown = code;
    // The two codes for a failed open would yield the text about a missing file or wrong
    // permissions, which the tests above have just ruled out. They are shown as 0xA0070066
    // instead, the row for a corrupted file.
    if (uint32_t(code) == 0xA0070081 || uint32_t(code) == 0xA0140067)
        shown = int32_t(0xA0070066);
    else if (code == kResultNoContent)
        shown = int32_t(0xA0070069);
    zereviz::UTF16String text = GetImporterErrorStringForResult(shown);
    // Then what the importer told of this refusal: where, or what it does not take.
    QDR::Result told = 0;
    IngestHost::ImportFailureDetail detail;
    // The recorded failure is compared with the original code, not with the replaced one in shown.
    // A detail kept from a different failure of the same path is left out this way.
    if (IngestHost::LastImportFailure(path, told, detail) && told == code) {
        const zereviz::UTF16String more = ImportFailureDetailText(detail);
        // The detail can be empty, and then no trailing space is added.
        if (!more.empty())
            text += u" " + more;
    }
    return text;
}

// Gives one sentence on where the damage is or, failing that, on what the importer does not take.
// A known place wins over the what and taken texts; with neither a place nor a what the result is
// empty, which ImportFailureText relies on.
zereviz::UTF16String ImportFailureDetailText(const IngestHost::ImportFailureDetail& detail)
{
    using zereviz::config::Localize;
    // Converted up front for the frame, picture and sample cases; the other texts have no use for
    // it.
    const zereviz::UTF16String number = zereviz::utility::UTF8to16(std::to_string(detail.number));
    switch (detail.place) {
    case kImportDamageHeader: return Localize("$$$/QVT/TranscodeCore/SourceDamagedHeader=The damage is in its header.");
    case kImportDamageIndex: return Localize("$$$/QVT/TranscodeCore/SourceDamagedIndex=The damage is in its index.");
    case kImportDamageFrame:
        return Localize("$$$/QVT/TranscodeCore/SourceDamagedFrame=The damage is at frame @0.", {number});
    case kImportDamagePicture:
        return Localize("$$$/QVT/TranscodeCore/SourceDamagedPicture=The damage is at picture @0.", {number});
    case kImportDamageSample:
        return Localize("$$$/QVT/TranscodeCore/SourceDamagedSample=The damage is at sample @0.", {number});
    default: break;
    }
    if (detail.what.empty())
        return {};
    // Without a list of what is taken, the shorter sentence avoids an empty gap at the end.
    if (detail.taken.empty())
        return Localize("$$$/QVT/TranscodeCore/SourceNotTaken=It holds @0, which its importer does not take.",
                        {detail.what});
    return Localize("$$$/QVT/TranscodeCore/SourceNotTakenWithTaken=It holds @0, which its importer does not take; "
                    "it takes @1.",
                    {detail.what, detail.taken});
}

// Replaces outText with the message for an export code. Callers that add more, such as the output
// path, must do so after this call because it clears the text first.
void ExportResultToErrorString(const int32_t& code, zereviz::UTF16String& outText)
{
    outText.clear();
    // The switch works on the unsigned value, as a label like 0xA0070213 does not fit a signed
    // 32-bit integer.
    switch (uint32_t(code)) {
    case 0xA0070213: outText = Zq::SDKErrors::GetSDKErrorString(); break;
    // The plug-in's warning result (21) becomes 0x20070214, its information
    // result (22) 0x20070215: each shows the string of its own kind.
    case 0x20070214: outText = Zq::SDKErrors::GetSDKWarningString(); break;
    case 0x20070215: outText = Zq::SDKErrors::GetSDKInfoString(); break;
    // Only the table texts carry the "^n" escape, so the line-end conversion is applied here and
    // not to the strings from SDKErrors.
    default: outText = WithWindowsLineEnds(zereviz::config::Localize(Find(kExportTexts, code, kExportGeneric))); break;
    }
    // The test keeps the conversions to UTF-8 and hexadecimal from running when tracing is off.
    if (detail::EngineTraceEnabled())
        detail::EngineTrace("Error Code: 0x" +
                            zereviz::utility::UTF16to8(zereviz::utility::NumberToHexString(uint32_t(code))) +
                            ", Error String: " + zereviz::utility::UTF16to8(outText));
}

// Looks for a better reason than the code alone, in three steps: what stands at the output paths,
// the last failed write to them, then the last failed render. The first hit fills outText and
// returns true. False means that none was found and outText is empty, so the caller has to fall
// back on the code.
bool ExportFailureText(int32_t code, const std::vector<zereviz::UTF16String>& outputs, zereviz::UTF16String& outText)
{
    outText.clear();
    const zereviz::UTF16String outputFile =
        zereviz::config::Localize("$$$/QVT/batch/ExportErrorOutputFile=Output file:");
    // What is in the output's place says more than the code of the failed
    // open, which is the same for a folder, a missing folder and a refusal.
    for (const zereviz::UTF16String& path : outputs) {
        const zereviz::UTF16String folder = QDR::PathUtils::GetFullDirectoryPart(path);
        const char* key = nullptr;
        // A path without a folder part gives no folder to test, so it is skipped rather than
        // reported as having a missing one.
        if (path.empty() || folder.empty())
            continue;
        // The folder test on the path itself comes first; only when it fails is the parent
        // examined.
        if (QDR::PathUtils::IsDirectory(path))
            key = "$$$/QVT/batch/ExportErrorOutputIsFolder=Error compiling movie.^n^nThe output is a folder.";
        else if (!QDR::PathUtils::IsDirectory(folder))
            key = "$$$/QVT/batch/ExportErrorNoOutputFolder=Error compiling movie.^n^nThe output folder does not "
                  "exist.";
        if (!key)
            continue;
        // The message, a blank line, then the output's label and path, so that with several
        // outputs the user sees which one is meant.
        outText = WithWindowsLineEnds(zereviz::config::Localize(key)) + u"\r\n\r\n" + outputFile + u" " + path;
        return true;
    }
    // A second pass, not part of the first: a misplaced folder at any output is reported before a
    // failed write at an earlier one.
    for (const zereviz::UTF16String& path : outputs) {
        const QDR::Result cause = QDR::File::LastWriteFailure(path);
        // Hides the parameter of the same name inside this loop. The text here follows the
        // recorded cause of the write, not the code the caller passed.
        uint32_t code = 0;
        if (cause == QDR::kResultFileDiskFull)
            code = 0xA0070209;
        else if (cause == QDR::kResultFileAccessDenied)
            code = 0xA007020C;
        // Any other failed write (EIO from a failing disk or a lost share).
        else if (cause == QDR::kResultFileFailed)
            code = 0xA007020F;
        else
            continue;
        // This call clears outText, so the path can only be appended afterwards.
        ExportResultToErrorString(int32_t(code), outText);
        outText += u"\r\n\r\n" + outputFile + u" " + path;
        return true;
    }
    Zq::RenderFailure render;
    if (!Zq::GetLastRenderFailure(render))
        return false;
    // The step is the reason: a generic code is not "Unknown error." here.
    if (Find(kExportTexts, code, kExportGeneric) == kExportGeneric)
        outText = zereviz::config::Localize("$$$/QVT/batch/ExportErrorRender=Error compiling movie.");
    else
        ExportResultToErrorString(code, outText);
    // The reason goes below the heading and reads as one sentence: the step, then the file in
    // brackets if one is known, then the full stop added at the end.
    outText += u"\r\n\r\n" + zereviz::config::Localize("$$$/QVT/batch/ExportErrorRenderStep=The render failed at") +
               u" " + zereviz::utility::UTF8to16(render.step);
    if (!render.file.empty())
        outText += u" (" + render.file + u")";
    outText += u".";
    return true;
}

// Builds one output path per entry, in the order of the entries, so the result has the same length
// as extensions. Repeated entries give repeated paths.
std::vector<zereviz::UTF16String>
GetOutputFilesFromBaseNameAndExtensions(const zereviz::UTF16String& baseName,
                                        const std::vector<zereviz::UTF16String>& extensions)
{
    std::vector<zereviz::UTF16String> out;
    out.reserve(extensions.size());
    for (const zereviz::UTF16String& entry : extensions) {
        zereviz::UTF16String drive, directory, file, extension;
        // Split anew for every entry because the code below changes extension; a single split
        // outside the loop would carry one entry's extension into the next.
        QDR::PathUtils::SplitPath(baseName, drive, directory, file, extension);
        zereviz::UTF16String part = QDR::PathUtils::GetExtensionPart(entry);
        // An entry that is only an extension (".mp4") is a dot-file name to
        // the path utilities; here it is the extension itself.
        if (part.empty() && entry.size() > 1 && entry[0] == u'.' &&
            entry.find(QDR::PathUtils::kPathSeparator) == zereviz::UTF16String::npos)
            part = entry;
        // This one is added behind the base name's extension, while others replace it. With a base
        // of "/out/movie.mp4", ".xmpses" gives "/out/movie.mp4.xmpses" and ".m4a" gives
        // "/out/movie.m4a". An entry without any extension leaves the name without one.
        if (part == u".xmpses")
            extension += part;
        else
            extension = part;
        out.push_back(QDR::PathUtils::MakePath(drive, directory, file, extension));
    }
    return out;
}

// Appends the existing paths to present in their given order. The list is not cleared first and
// the result speaks for all of it, so pass an empty one to learn about these paths alone.
bool AnyFilePresentOnDisk(const std::vector<zereviz::UTF16String>& paths, std::vector<zereviz::UTF16String>& present)
{
    for (const zereviz::UTF16String& path : paths)
        if (QDR::PathUtils::ExistsOnDisk(path))
            present.push_back(path);
    return !present.empty();
}

} // namespace TranscodeCore
