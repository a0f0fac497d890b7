// The preset search tools' pieces: the console command "QVT.SearchPreset",
// the iterator that fills a list box, the word splitter and the pattern
// the dialog builds from the typed text.
#pragma once

#include <vector>

#include "qelcore/Console.h"
#include "qelui/controls/Views.h"
#include "transcodecore/PresetDb.h"

namespace QVT::Frontend {

class SearchPresetCache : public zereviz::console::Command {
public:
    using Command::Command;
    // Prints a header, each name found and the time the search took; with
    // no preset database raises QDR::NullInterfaceException after the header.
    void Execute(const zereviz::UTF16String& arguments, zereviz::UTF16OutputStream& out) override;
};

// Appends each preset's name to a list box as a new item.
class SearchPreset : public TranscodeCore::PresetIterator {
public:
    explicit SearchPreset(qelui::ui::NodeRef<qelui::controls::UI_ListBox> list) : mList(std::move(list)) {}
    ~SearchPreset() = default;
    bool Visit(const zereviz::UTF16String& name, uint32_t exporterClassID, uint32_t exporterFileType,
               const zereviz::UTF16String& filePath, const zereviz::UTF16String& displayText) override;

private:
    qelui::ui::NodeRef<qelui::controls::UI_ListBox> mList;
};

// Gives the words of a text one by one: each ends at the next separator
// character; with skip-repeats, following separators are passed over too.
class WordSplitter {
public:
    WordSplitter(zereviz::UTF16String text, zereviz::UTF16String separators, bool skipRepeats = false)
        : mText(std::move(text)), mSeparators(std::move(separators)), mSkipRepeats(skipRepeats)
    {
    }
    bool Next(zereviz::UTF16String& word);

private:
    zereviz::UTF16String mText;
    zereviz::UTF16String mSeparators;
    size_t mPosition = 0;
    bool mSkipRepeats;
};

// "%", then every blank-separated word followed by "%". An empty text has
// one empty word.
zereviz::UTF16String BuildPresetSearchPattern(const zereviz::UTF16String& text);

// The text a list box item of the dialog shows; empty for another row.
zereviz::UTF16String PresetSearchItemText(const qelui::controls::UI_ListBoxItem& item);

} // namespace QVT::Frontend
