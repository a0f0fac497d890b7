// Where the speech analyser's language packs and their data files are: a
// pack is a subfolder of "Language Packs" beside the all-users plug-ins
// folder; its files are told apart by extension. Nothing is opened.
#pragma once

#include <vector>

#include "qelcore/String.h"

namespace Zq::SpeechUtils {

using zereviz::UTF16String;

// Appends the full path of every pack folder (the list is not cleared).
void GetSupportedLanguages(std::vector<UTF16String>& languages);
// The full path of the pack's first ".am", ".sz" or ".ian" file, or empty.
UTF16String GetAcousticModelFilePath(const UTF16String& packFolder);
UTF16String GetDictionaryFilePath(const UTF16String& packFolder);
UTF16String GetNormalizeFilePath(const UTF16String& packFolder);
// Append every ".tlm" or ".sid" file of the pack (the list is not cleared).
void GetLanguageModels(const UTF16String& packFolder, std::vector<UTF16String>& models);
void GetSpeakerIDs(const UTF16String& packFolder, std::vector<UTF16String>& speakers);

} // namespace Zq::SpeechUtils
