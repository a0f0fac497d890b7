/*
 * Searches the preset database by name, once for a console command and once for an interactive
 * dialog. Both hand the database a PresetIterator whose Visit receives each match: the console's
 * prints the name, the dialog's adds a row to a list box. The dialog turns the typed text into a
 * wildcard pattern and rebuilds the whole list on each relevant edit, while the console passes its
 * argument on unchanged.
 */
#include "PresetSearch.h"

#include <sstream>

#include "DrawSupplier.h"
#include "FrontendConstants.h"
#include "NamedControls.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "Stopwatch.h"
#include "qelui/paintrig/Paintrig.h"
#include "queueshell/Frontend.h"
#include "queueshell/PresetSearchDialog.h"

namespace QVT::Frontend {

using zereviz::UTF16String;

namespace {

constexpr char16_t kRule[] = u"-----------------------------------------------";
constexpr char16_t kTimingRule[] = u"-------------------------------------- ";

// Flushes with each line break, so a finished line is passed on without waiting for the rest of
// the output.
void EndLine(zereviz::UTF16OutputStream& out)
{
    out << u"\r\n";
    out.flush();
}

// The result can be null. Callers test it and raise NullInterfaceException before they search.
TranscodeCore::IPresetDbRef CreatePresetDb()
{
    return QDR::CreateClassInstanceRef<TranscodeCore::IPresetDb>(kPresetDBClassID);
}

} // namespace

// The heading is written before the database is tested, so a missing database still leaves the
// heading in the output and then raises. The argument is not wrapped in wildcards as
// BuildPresetSearchPattern does for the dialog.
void SearchPresetCache::Execute(const UTF16String& arguments, zereviz::UTF16OutputStream& out)
{
    // The console's own printer: one name a line.
    class SearchPreset : public TranscodeCore::PresetIterator {
    public:
        explicit SearchPreset(zereviz::UTF16OutputStream& out) : mOut(out) {}
        bool Visit(const UTF16String& name, uint32_t, uint32_t, const UTF16String&, const UTF16String&) override
        {
            mOut << name;
            EndLine(mOut);
            return true;
        }

    private:
        zereviz::UTF16OutputStream& mOut;
    };

    TranscodeCore::IPresetDbRef db = CreatePresetDb();
    out << kRule;
    EndLine(out);
    out << u"Results for SearchPreset on '" << arguments << u"'";
    EndLine(out);
    out << kRule;
    EndLine(out);
    // Started after the heading. The measured time covers the search together with the printing,
    // because Visit writes the names while the search runs.
    Stopwatch watch;
    watch.Start();
    if (!db)
        throw QDR::NullInterfaceException();
    SearchPreset printer(out);
    db->SearchPreset(arguments, &printer);
    watch.Stop();
    // The wide stream has no number formatting of its own: the narrow
    // stream's default format, widened.
    std::ostringstream seconds;
    seconds << watch.GetElapsedSeconds();
    out << kTimingRule << zereviz::utility::AsciiToUTF16(seconds.str()) << u" secs";
    EndLine(out);
}

// Appends one row per match: a text as wide as the list and 16 high. Inserting at the current item
// count puts it last, so rows keep the order in which the database reports them.
bool SearchPreset::Visit(const UTF16String& name, uint32_t, uint32_t, const UTF16String&, const UTF16String&)
{
    using namespace qelui::controls;
    qelui::ui::NodeRef<UI_StaticText> text(new UI_StaticText({}, name));
    text->UI_SetLocalRectF(qelui::ui::Rect{0, 0, mList->UI_GetLocalRectF(false).width, 16});
    UI_ListBoxItemPtr item(new UI_ListBoxItem);
    item->SetRow(qelui::ui::UI_NodeRef(text.get()));
    mList->InsertItem(item, mList->CountItems());
    return true;
}

// Hands out the text up to the next separator character and moves past it; the return value is
// false once the text is used up. "a b" split at a space gives "a", then "b". A leading separator
// gives an empty first word, while a trailing one adds no empty last word.
bool WordSplitter::Next(UTF16String& word)
{
    if (mPosition >= mText.size())
        return false;
    const size_t end = mText.find_first_of(mSeparators, mPosition);
    if (end == UTF16String::npos) {
        word = mText.substr(mPosition);
        mPosition = mText.size();
        return true;
    }
    word = mText.substr(mPosition, end - mPosition);
    // At most the text's size, a position at which the compare below is still valid and finds no
    // match.
    mPosition = end + 1;
    if (mSkipRepeats)
        while (!mSeparators.empty() && mText.compare(mPosition, mSeparators.size(), mSeparators) == 0)
            mPosition += mSeparators.size();
    return true;
}

// Joins the words with wildcards so that they must occur in the typed order: "foo bar" becomes
// "%foo%bar%", and empty text becomes "%%". An empty word would only add one more "%".
UTF16String BuildPresetSearchPattern(const UTF16String& text)
{
    UTF16String pattern = u"%";
    if (text.empty())
        return pattern + u"%";
    WordSplitter words(text, u" ");
    UTF16String word;
    while (words.Next(word))
        pattern += word + u"%";
    return pattern;
}

// Reads back the name that SearchPreset::Visit stored as the item's row. A row that is not a
// static text gives an empty string.
UTF16String PresetSearchItemText(const qelui::controls::UI_ListBoxItem& item)
{
    auto* text = dynamic_cast<qelui::controls::UI_StaticText*>(item.GetRow());
    return text ? text->GetValue() : UTF16String();
}

PresetSearchDialog::PresetSearchDialog(qelui::ui::OS_Window* parent)
    : UI_ArchivedDialog(SupplierOf(parent), GetModuleResourceManager(), "PresetSearch", u"Preset Search", parent)
{
    mPresetDb = CreatePresetDb();
    mSearchText = RequireNamed<qelui::controls::UI_TextEdit>(GetNamedNodes(), "UI_TextEdit");
    mResults = RequireNamed<qelui::controls::UI_ListBox>(GetNamedNodes(), "UI_ListBox");
    mSearchText->NotifyWhenChangedInteractively(
        [this](const qelui::controls::UI_InteractiveControlChangedMessage& message) { SearchChanged(message); });
    if (!mPresetDb)
        throw QDR::NullInterfaceException();
    // The lone wildcard fills the list with the presets before anything has been typed.
    SearchPreset lister(mResults);
    mPresetDb->SearchPreset(u"%", &lister);
}

PresetSearchDialog::~PresetSearchDialog()
{
    mResults = {};
    mSearchText = {};
    mPresetDb = nullptr;
}

void PresetSearchDialog::SearchChanged(const qelui::controls::UI_InteractiveControlChangedMessage& message)
{
    // Only an ongoing or a finished edit triggers a search; other change kinds leave the list as
    // it is.
    const int32_t kind = message.GetChangeMessage();
    if (kind != qelui::controls::kChangeContinue && kind != qelui::controls::kChangeFinish)
        return;
    const UTF16String pattern = BuildPresetSearchPattern(mSearchText->GetValue());
    // Removing from the end empties the list without shifting the rows that remain.
    while (mResults->CountItems() > 0)
        mResults->RemoveItem(mResults->CountItems() - 1);
    if (!mPresetDb)
        throw QDR::NullInterfaceException();
    SearchPreset lister(mResults);
    mPresetDb->SearchPreset(pattern, &lister);
}

} // namespace QVT::Frontend
