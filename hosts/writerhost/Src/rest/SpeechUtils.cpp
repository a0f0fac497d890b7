// Language-pack paths. Matching is by the last extension only, without
// regard to case; the order is the core library's folder order.
#include "writerhost/rest/SpeechUtils.h"

#include "qelcore/FileSupport.h"

namespace Zq::SpeechUtils {
namespace {

using zereviz::filesupport::Dir;
using zereviz::filesupport::File;

// The packs live beside the plug-ins folder, not inside it: one level up, then down into "Language
// Packs".
Dir LanguagePackRoot()
{
    return Dir(zereviz::filesupport::commondirs::AllUserPluginsDir().Parent(), u"Language Packs");
}

// Calls `take` with each matching file until it answers false.
template <class F>
void ForEachFileWithExtension(const UTF16String& packFolder, const char16_t* extension, F&& take)
{
    const Dir pack(packFolder);
    if (!pack.Exists())
        return;
    // The wanted extension is lowered once, ahead of the loop. Callers pass it with its dot, and
    // it is compared whole.
    const UTF16String wanted = zereviz::utility::ToLowerCase(UTF16String(extension));
    // The && order matters: take runs only on a match, and its false ends the walk.
    for (auto it = pack.BeginFiles(false); it != pack.EndFiles(); ++it)
        if (zereviz::utility::ToLowerCase(it->GetExtension(true)) == wanted && !take(*it))
            return;
}

// Stops the walk at the first match by answering false. Gives an empty path when the folder is
// missing or holds no such file.
UTF16String FirstFile(const UTF16String& packFolder, const char16_t* extension)
{
    UTF16String found;
    ForEachFileWithExtension(packFolder, extension, [&](const File& f) {
        found = f.FullPath();
        return false;
    });
    return found;
}

// Appends to out without clearing it; answering true keeps the walk going to the end.
void AllFiles(const UTF16String& packFolder, const char16_t* extension, std::vector<UTF16String>& out)
{
    ForEachFileWithExtension(packFolder, extension, [&](const File& f) {
        out.push_back(f.FullPath());
        return true;
    });
}

} // namespace

// Each subfolder of the root is listed as a language by its full path, whatever it holds. A
// missing root leaves the list as it was.
void GetSupportedLanguages(std::vector<UTF16String>& languages)
{
    const Dir root = LanguagePackRoot();
    if (!root.Exists())
        return;
    for (auto it = root.BeginSubdirs(false); it != root.EndSubdirs(); ++it)
        languages.push_back(it->FullPath());
}

// These three want a single file, so further matches in the pack are ignored.
UTF16String GetAcousticModelFilePath(const UTF16String& packFolder) { return FirstFile(packFolder, u".am"); }
UTF16String GetDictionaryFilePath(const UTF16String& packFolder) { return FirstFile(packFolder, u".sz"); }
UTF16String GetNormalizeFilePath(const UTF16String& packFolder) { return FirstFile(packFolder, u".ian"); }
// A pack may hold several models, so they are all gathered, as are the speaker files below.
void GetLanguageModels(const UTF16String& packFolder, std::vector<UTF16String>& models)
{
    AllFiles(packFolder, u".tlm", models);
}
void GetSpeakerIDs(const UTF16String& packFolder, std::vector<UTF16String>& speakers)
{
    AllFiles(packFolder, u".sid", speakers);
}

} // namespace Zq::SpeechUtils
