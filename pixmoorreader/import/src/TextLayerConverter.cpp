/*
 * Turns the text objects stored in an image into host text items or outline shapes.
 * ImportDocument::GetTextLayerConverter creates the converter and calls LoadDocument, which starts
 * the text engine and reads the image's text document once; the conversions then pick an object in
 * it by index. BuildTextItem copies paragraph and character attributes into a host item one
 * character at a time. ConvertToShapes plays the outlines through a QRIStrokeRecorder instead and
 * falls back to BuildTextItem when outlines cannot be made. Both routes send colours through
 * ToHostColor, which needs the owning ImportDocument for some colour types.
 */
#include "TextLayerConverter.h"

#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportDocument.h"
#include "StrokeRecorder.h"
#include "TextResources.h"

#include "TXKDocument.h"
#include "TXKDocumentObjects.h"
#include "TXKImporterServices.h"
#include "TXKParagraphSheet.h"
#include "TXKRenderedStrikeTree.h"
#include "TXKRenderedText.h"
#include "TXKStyleSheet.h"
#include "TXKTextFrame.h"
#include "TXKTextModel.h"
#include "TXKTextObject.h"
#include "TXKUndoContext.h"
#include "TXKVirtualFont.h"
#include "TXKYWFontDictRetriever.h"

#include "TollanGXL/TollanGXL.h"
#include "kuxglue/KuxGlue.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace PixmoorReader {

// ------------------------------------------------------------ small values

WideTextBuffer::~WideTextBuffer() { delete[] units_; }

// Frees the old units before it reads the new text, so text must not point into this same buffer.
// Null leaves the buffer empty with no allocation; an empty text still gets one unit for the
// terminator. length_ leaves the terminator out.
void WideTextBuffer::Assign(const char16_t* text)
{
    delete[] units_;
    units_ = nullptr;
    length_ = 0;
    if (!text)
        return;
    size_t n = 0;
    while (text[n])
        ++n;
    units_ = new char16_t[n + 1];
    std::memcpy(units_, text, n * sizeof(char16_t));
    units_[n] = 0;
    length_ = n;
}

// Several numbers share one code, for instance 4, 5, 6, 42 and 44 all give "de", so the number
// cannot be recovered from it. There is no failure result, and out must not be null.
void LanguageCodeFor(int32_t language, WideTextBuffer* out)
{
    const char16_t* code = u"en";
    switch (language) {
    case 1: code = u"fi"; break;
    case 2:
    case 3: code = u"fr"; break;
    case 4:
    case 5:
    case 6:
    case 42:
    case 44: code = u"de"; break;
    case 7: code = u"it"; break;
    case 8:
    case 9:
    case 27: code = u"no"; break;
    case 10:
    case 11: code = u"pt"; break;
    case 12: code = u"es"; break;
    case 13: code = u"sv"; break;
    case 15:
    case 43: code = u"nl"; break;
    case 16: code = u"da"; break;
    case 17: code = u"ca"; break;
    case 18: code = u"ru"; break;
    case 19: code = u"uk"; break;
    case 20: code = u"bg"; break;
    case 21:
    case 31: code = u"hr"; break;
    case 22: code = u"cs"; break;
    case 23: code = u"pl"; break;
    case 24: code = u"ro"; break;
    case 25: code = u"el"; break;
    case 26: code = u"tr"; break;
    case 28: code = u"hu"; break;
    case 29: code = u"zh-TW"; break;
    case 30: code = u"ja"; break;
    case 32: code = u"he"; break;
    case 33: code = u"sl"; break;
    case 34:
    case 38: code = u"sk"; break;
    case 35:
    case 36: code = u"lt"; break;
    case 37: code = u"lv"; break;
    case 39: code = u"ar"; break;
    case 40: code = u"et"; break;
    case 41: code = u"fa"; break;
    case 46:
    case 48: code = u"th"; break;
    case 47: code = u"vi"; break;
    default: break; // 0, 14, 45, above 48 and anything else: English
    }
    out->Assign(code);
}

namespace {

// Clamps instead of wrapping: 3000000000 becomes 2147483647.
int32_t Saturated(int64_t v)
{
    if (v > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Only crossed edges count as empty. A box with left equal to right has no width but still has a
// usable position.
bool IsEmpty(const TXK::Rectangle<TXK::Real>& r) { return r.left > r.right || r.top > r.bottom; }

// Maps 0 to 1 onto 0 to 255 and clamps what lies outside: 0.4 gives 102, 1.2 gives 306 and so 255,
// and a negative value gives 0.
uint8_t ColourByte(float value)
{
    const int32_t v = RoundHalfAway(value * 255.0f);
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// The engine's answers: the rendering's own frame bounds and baselines.
class EngineRenderingQueries final : public TextRenderingQueries {
public:
    TXK::Rectangle<TXK::Real> FrameBounds(const TXK::RenderedText& rendered,
                                          const TXK::ConstAutoResource<TXK::TextFrame>& frame, int32_t kind) override
    {
        return TXK::GetFrameBounds(rendered, frame, kind, false, TXK::Matrix());
    }
    void Baselines(const TXK::RenderedText& rendered, const TXK::ConstAutoResource<TXK::TextFrame>& frame,
                   TXK::BaselineRanges* out) override
    {
        TXK::GetBaselines(rendered, *out, frame);
    }
};

// One object without state serves every converter, so handing out its address needs no ownership.
EngineRenderingQueries& EngineQueries()
{
    static EngineRenderingQueries queries;
    return queries;
}

// The frame's rectangle of a kind; the empty rectangle without a rendering.
TXK::Rectangle<TXK::Real> BoundsOf(TextRenderingQueries& queries, TXK::TextObject& object, int32_t kind)
{
    // Callers test the result with IsEmpty before they use its edges as a position.
    if (!object.view)
        return TXK::EmptyUnionRectangle();
    return queries.FrameBounds(*object.view, TXK::GetFirstFrame(*object.view), kind);
}

// The Normal paragraph values stand in for a run without a sheet.
struct ParagraphValues {
    int32_t justification = 0;
    float firstLineIndent = 0, startIndent = 0, endIndent = 0, spaceBefore = 0, spaceAfter = 0;
    float autoLeading = 1.2f;
};

ParagraphValues ParagraphValuesAt(TXK::TextModelIterator& it)
{
    ParagraphValues v;
    const TXK::ConstAutoResource<TXK::ParagraphSheet> sheet = it.GetParagraphSheet();
    if (sheet.IsSet()) {
        const TXK::ParagraphSheet* p = sheet.Get();
        v.justification = p->GetJustification();
        v.firstLineIndent = p->GetFirstLineIndent();
        v.startIndent = p->GetStartIndent();
        v.endIndent = p->GetEndIndent();
        v.spaceBefore = p->GetSpaceBefore();
        v.spaceAfter = p->GetSpaceAfter();
        v.autoLeading = p->GetAutoLeading();
    }
    return v;
}

// The Unicode line separator and paragraph separator, which replace the engine's control
// characters in the appended text.
constexpr char16_t kForcedLineBreak = 0x2028;
constexpr char16_t kParagraphBreak = 0x2029;
// Room for a font name below the 255-unit limit and its terminator.
constexpr int32_t kFontNameLimit = 255;

} // namespace

// ------------------------------------------------------------ the converter

TextLayerConverter::TextLayerConverter() : rendering_(&EngineQueries()) {}

// Resetting here destroys the document before any other member, whatever order the members are
// declared in.
TextLayerConverter::~TextLayerConverter() { document_.reset(); }

// Null brings back the engine's own answers. The pointer is borrowed, so the object must live as
// long as the converter uses it.
void TextLayerConverter::SetRenderingQueriesForTesting(TextRenderingQueries* queries)
{
    rendering_ = queries ? queries : &EngineQueries();
}

// Returns true when a document is held, whether read now or by an earlier call. The order matters:
// the broker glue starts first, then the global text resources are loaded, and only then is the
// document read with them.
bool TextLayerConverter::LoadDocument(GXLImage image, ImportDocument* owner)
{
    // Stored before any early return, so ToHostColor has the owner even when the document was
    // loaded before.
    owner_ = owner;
    QRI::BrokerLookup lookup = nullptr;
    if (Host().utils)
        Host().utils->GetBrokerLookup(&lookup);
    TXK::StartBrokerGlue(reinterpret_cast<Kux_T_NMT::KuxLookupProc>(lookup));
    MarkTextEngineUsed();
    if (!GlobalTextResources())
        LoadGlobalTextResources();
    // Checked again because the load just above may not have produced any resources.
    if (!GlobalTextResources())
        return false;
    if (document_)
        return true;
    // The image writes its raw text document into this stream. A missing image, an error code or
    // an image without text ends the load here.
    GXLWriteStream stream = rawStream_.EnsureWriteStream();
    uint8_t hasText = 0;
    if (!image || GXLGetImageTextDocument(image, &hasText, stream) != 0 || !hasText)
        return false;
    // Writing leaves the stream at its end, so it goes back to the start before the reader gets
    // it.
    rawStream_.Rewind();
    VirtualFileAdapter file(&rawStream_);
    return ReadDocument(file, GlobalTextResources());
}

bool TextLayerConverter::ReadDocument(TXK::VirtualFile& file, TXK::DocumentResources* globalResources)
{
    if (document_)
        return true;
    Kux_T_NMT::CKuxTypewellFontSet fontSet(std::uint8_t(1));
    TXK::AutoPtr<TXK::MYWFontDictRetriever> retriever(new TXK::TXKYWFontDictRetriever(fontSet.Get()));
    TXK::AutoPtr<TXK::UndoContext> undo(new TXK::UndoContext());
    // Two floats and an integer: 2.0, 2.0 and 20.
    float two = 2.0f;
    std::int32_t bits = 0;
    // The option fields are integers that carry float bits. memcpy keeps the pattern, 0x40000000
    // for 2.0f, where a plain conversion would store 2.
    std::memcpy(&bits, &two, sizeof bits);
    const TXK::DocumentClientValues options{bits, bits, 20};
    // Held before it is read: a read that stops early keeps what it read.
    document_.reset(new TXK::Document(undo, retriever, &options));
    // An exception while reading does not fail the call. The document stays, and TextObjectAt
    // checks each index against the objects it really holds.
    try {
        document_->Read(file, globalResources, 0, 0);
    } catch (...) {
    }
    return document_ != nullptr;
}

// Gives null without a document and for an index below zero or past the end. The pointer stays the
// document's, so callers do not free it.
TXK::TextObject* TextLayerConverter::TextObjectAt(int64_t textIndex) const
{
    if (!document_ || textIndex < 0)
        return nullptr;
    TXK::TextObjectList& objects = document_->TextObjects();
    // Compared in 64 bits before the cast below, so a very large index cannot shrink into a valid
    // one.
    if (textIndex >= objects.Length())
        return nullptr;
    return objects[static_cast<std::int32_t>(textIndex)].Get();
}

int32_t TextLayerConverter::ConvertToText(QRI::Handle parent, QRI::Handle* itemOut, int64_t textIndex, int32_t opacity,
                                          const char* blendModeName)
{
    TXK::TextObject* object = TextObjectAt(textIndex);
    if (!object)
        return 2;
    return BuildTextItem(parent, itemOut, *object, opacity, blendModeName);
}

// Outlines need a composed view and usable fonts; otherwise the layer becomes a text item and
// madeShapes is false. For an unknown index the result is 2 and madeShapes is left untouched.
int32_t TextLayerConverter::ConvertToShapes(QRI::Handle parent, QRI::Handle* itemOut, int64_t textIndex,
                                            bool* madeShapes, int32_t opacity, const char* blendModeName)
{
    TXK::TextObject* object = TextObjectAt(textIndex);
    if (!object)
        return 2;
    if (object->view && CanConvertToOutlines(textIndex)) {
        QRI::QRIShapeModule* shapes = Host().shape;
        QRI::Handle placeholder = 0;
        // A null itemOut is accepted on the outline route, where the new handle goes into the
        // placeholder. The text route returns 2 for it.
        QRI::Handle* item = itemOut ? itemOut : &placeholder;
        shapes->CreateShape(item, parent);
        {
            // The inner block ends the recorder's life before the shape gets its opacity and blend
            // mode, so the style, fill and path objects it holds are released by then.
            QRIStrokeRecorder recorder(
                *item, [this](const TXK::Color& color, QRI::ColourBytes& rgba) { ToHostColor(color, &rgba); });
            TXK::RenderedText& rendered = *object->view;
            const TXK::ConstAutoResource<TXK::TextFrame> frame = TXK::GetFirstFrame(rendered);
            // Covers the characters of the first frame, from its start to its end.
            const TXK::CharacterRange range{TXK::GetFrameStart(rendered, frame), TXK::GetFrameEnd(rendered, frame), 0};
            rendered.OutlineRange(range, recorder, true);
        }
        shapes->SetShapeOpacity(*item, opacity);
        shapes->SetShapeBlendMode(*item, blendModeName);
        if (madeShapes)
            *madeShapes = true;
        return 0;
    }
    if (madeShapes)
        *madeShapes = false;
    return BuildTextItem(parent, itemOut, *object, opacity, blendModeName);
}

// Says no as soon as the engine reports a missing font range. Otherwise it walks the style runs to
// query their fonts, then lets the model check the fonts of all paragraphs and returns that
// answer.
bool TextLayerConverter::CanConvertToOutlines(int64_t textIndex)
{
    TXK::TextObject* object = TextObjectAt(textIndex);
    if (!object || !object->model)
        return false;
    TXK::Array<TXK::ExclusiveRange<std::int32_t>> missing;
    // document_ cannot be null here, because TextObjectAt returned an object from it.
    TXK::GetMissingFontRanges(*document_, missing, *object);
    if (missing.Length() > 0)
        return false;
    TXK::TextModel& model = *object->model;
    TXK::TextModelIterator it;
    model.Begin(it);
    while (it.NotAtEnd()) {
        const TXK::ConstAutoResource<TXK::StyleSheet> sheet = it.GetStyleSheet();
        if (sheet.IsSet()) {
            const TXK::ConstAutoResource<TXK::VirtualFont> font = sheet.Get()->GetFont(it.ParagraphDefaultStyle());
            if (font.IsSet())
                TXK::QueryFontStatus(*font.Get());
        }
        // The position is kept to see whether the step below moves on; a run that does not advance
        // would otherwise loop for ever.
        const std::int32_t before = it.Position();
        it.MoveToRunEnd(0);
        if (it.Position() <= before)
            break;
    }
    TXK::Array<TXK::ExclusiveRange<std::int32_t>> paragraphs;
    TXK::BaseUndoRun& runs = model.ParagraphRuns();
    // Turns run lengths into start and end positions: lengths 5 and 3 become 0 to 5 and 5 to 8.
    std::int32_t start = 0;
    for (std::int32_t r = 0; r < runs.RunCount(); ++r) {
        const std::int32_t length = runs.RunLength(r);
        paragraphs.Append(TXK::ExclusiveRange<std::int32_t>{start, start + length, false});
        start += length;
    }
    return model.CheckFonts(paragraphs);
}

// The box is zeroed before the lookup, so an unknown index or text without a composed rendering
// gives an all-zero box.
void TextLayerConverter::GetTextBounds(int64_t textIndex, QRI::Bounds* rectOut)
{
    if (!rectOut)
        return;
    *rectOut = QRI::Bounds{};
    TXK::TextObject* object = TextObjectAt(textIndex);
    if (!object)
        return;
    const TXK::Rectangle<TXK::Real> a = BoundsOf(*rendering_, *object, 1);
    const TXK::Rectangle<TXK::Real> b = BoundsOf(*rendering_, *object, 2);
    // Nothing composed: the empty rectangle has no box to give.
    if (IsEmpty(a))
        return;
    float width = a.right - a.left;
    float height = std::fabs(a.bottom - a.top);
    // The second rectangle can widen or heighten the box but never moves its corner. With a from
    // 10 to 50 and b from 0 to 60, the box starts at 10 and is 60 wide, so it ends at 70.
    if (!IsEmpty(b)) {
        width = std::max(width, b.right - b.left);
        height = std::max(height, std::fabs(b.bottom - b.top));
    }
    rectOut->left = Twips(a.left);
    rectOut->top = Twips(a.top);
    // Added in 64 bits and then clamped, because a corner near the int32 limit plus a width could
    // overflow.
    rectOut->right = Saturated(int64_t{rectOut->left} + Twips(width));
    rectOut->bottom = Saturated(int64_t{rectOut->top} + Twips(height));
}

// The red, green and blue bytes passed in serve as the fallback: an unknown colour type, or a
// missing owner for the types that need one, leaves them as they were. Alpha always becomes 255.
void TextLayerConverter::ToHostColor(const TXK::Color& color, QRI::ColourBytes* rgba)
{
    if (!rgba)
        return;
    uint8_t rgb[3] = {rgba->red, rgba->green, rgba->blue};
    const TXK::StaticArray<TXK::Real, 5>& values = color.Values();
    // Components are read from index 1 on, and one that the array does not have counts as 0.
    auto value = [&](std::int32_t i) { return i < values.Length() ? values[i] : TXK::Real(0); };
    switch (color.Type()) {
    case 0:
        if (owner_)
            owner_->GreyToRgb(value(1), rgb);
        break;
    // These values are scaled directly, while the other handled types go through the owning
    // document's conversions.
    case 1:
        rgb[0] = ColourByte(value(1));
        rgb[1] = ColourByte(value(2));
        rgb[2] = ColourByte(value(3));
        break;
    case 2:
        if (owner_)
            owner_->CmykToRgb(value(1), value(2), value(3), value(4), rgb);
        break;
    case 3:
        if (owner_) {
            // Converts in a copy, so a failed conversion cannot leave half-written bytes in rgb.
            uint8_t lab[3] = {rgb[0], rgb[1], rgb[2]};
            if (owner_->LabToRgb(value(1), value(2), value(3), lab))
                std::memcpy(rgb, lab, sizeof rgb);
        }
        break;
    default: break;
    }
    rgba->red = rgb[0];
    rgba->green = rgb[1];
    rgba->blue = rgb[2];
    rgba->alpha = 255;
}

// Returns 2 when a host module or itemOut is missing, 3 when the host gives no attribute objects,
// and 0 once the item is placed. The item is created before any text exists, filled character by
// character, and gets its matrix last.
int32_t TextLayerConverter::BuildTextItem(QRI::Handle parent, QRI::Handle* itemOut, TXK::TextObject& object,
                                          int32_t opacity, const char* blendModeName)
{
    HostModules& host = Host();
    QRI::QRITextModule* text = host.text;
    QRI::QRIMathModule* math = host.math;
    if (!text || !math || !itemOut)
        return 2;

    // 1. The iterator and the three attribute objects.
    TXK::TextModelIterator it;
    // Without a model the iterator is never started; the loop in step 5 then does not run and the
    // item stays without text.
    if (object.model)
        object.model->Begin(it);
    QRI::QRITextAttributes* textAttributes = text->NewTextAttributes();
    QRI::QRIParagraphAttributes* paragraph = text->NewParagraphAttributes();
    QRI::QRICharacterAttributes* character = text->NewCharacterAttributes();
    // The three objects are the host's: they go back, character first,
    // however the conversion ends.
    struct Disposal {
        QRI::QRITextModule* text;
        // References to the caller's own pointers, so Now() clears the originals. The destructor's
        // later call then finds nulls and does not dispose of anything twice.
        QRI::QRITextAttributes*& t;
        QRI::QRIParagraphAttributes*& p;
        QRI::QRICharacterAttributes*& c;
        void Now()
        {
            if (c)
                text->DisposeCharacterAttributes(c);
            if (p)
                text->DisposeParagraphAttributes(p);
            if (t)
                text->DisposeTextAttributes(t);
            t = nullptr;
            p = nullptr;
            c = nullptr;
        }
        ~Disposal() { Now(); }
    } disposal{text, textAttributes, paragraph, character};
    if (!textAttributes || !paragraph || !character)
        return 3;

    // 2. Orientation, frame type and the item.
    const TXK::ConstAutoResource<TXK::TextFrame> frame =
        object.view ? TXK::GetFirstFrame(*object.view) : TXK::ConstAutoResource<TXK::TextFrame>();
    // Text without a frame counts as horizontal and as type 0, which gets no box.
    const int32_t orientation = frame.IsSet() ? frame.Get()->GetLineOrientation() : 0;
    const int32_t frameType = frame.IsSet() ? frame.Get()->GetType() : 0;
    bool vertical = false;
    textAttributes->SetTextOptions(0, 0);
    // Orientations 1 and 2 are both vertical and differ only in the second argument. Either one
    // skips the baseline placement in step 7.
    if (orientation == 1) {
        textAttributes->SetVerticalText(1, 1);
        vertical = true;
    } else if (orientation == 2) {
        textAttributes->SetVerticalText(1, 0);
        vertical = true;
    }
    textAttributes->SetTextMode(3);
    textAttributes->SetOpacity(opacity);
    textAttributes->SetBlendMode(blendModeName);
    // The attributes are handed over here, so options, mode, opacity and blend mode have to be set
    // before this call.
    text->CreateText(itemOut, parent, textAttributes);
    const QRI::Handle item = *itemOut;

    // 3. The frame's bounds; an area text gets its box.
    const TXK::Rectangle<TXK::Real> kind0 = BoundsOf(*rendering_, object, 0);
    const TXK::Rectangle<TXK::Real> kind3 = BoundsOf(*rendering_, object, 3);
    if (frameType != 0) {
        text->SetTextWidth(item, Twips(kind0.right - kind0.left));
        text->SetTextHeight(item, Twips(std::fabs(kind0.bottom - kind0.top)));
    }

    // 4. The running indent minima and the missing fonts.
    float firstLineMinimum = 8640.0f;
    // Both minima begin high so that ordinary indents replace them. They are subtracted from the
    // text's left edge in step 7.
    float startMinimum = 8640.0f;
    TXK::Array<TXK::ExclusiveRange<std::int32_t>> missing;
    TXK::GetMissingFontRanges(*document_, missing, object);
    const bool hasMissing = missing.Length() > 0;

    // 5. Character by character.
    bool forcedBreak = false;
    float firstBaselineShift = 0.0f;
    WideTextBuffer language;
    // GetModel is tested first because the iterator has no model when the text object had none.
    while (it.GetModel() && it.NotAtEnd()) {
        const ParagraphValues p = ParagraphValuesAt(it);
        switch (p.justification) {
        case 0: paragraph->SetAlignLeft(); break;
        case 1: paragraph->SetAlignRight(); break;
        case 2: paragraph->SetAlignCenter(); break;
        default: paragraph->SetAlignJustify(); break;
        }
        paragraph->SetFirstLineIndent(Twips(p.firstLineIndent));
        // A new minimum must be lower by more than 0.005, so rounding noise is ignored: with a
        // minimum of 12, an indent of 11.997 changes nothing and 11.9 replaces it.
        if (p.firstLineIndent - firstLineMinimum < -0.005f)
            firstLineMinimum = p.firstLineIndent;
        paragraph->SetStartIndent(Twips(p.startIndent));
        if (p.startIndent - startMinimum < -0.005f)
            startMinimum = p.startIndent;
        paragraph->SetEndIndent(Twips(p.endIndent));
        paragraph->SetSpaceBefore(Twips(p.spaceBefore));
        paragraph->SetSpaceAfter(Twips(p.spaceAfter));

        const TXK::ConstAutoResource<TXK::StyleSheet> sheet = it.GetStyleSheet();
        if (sheet.IsSet()) {
            const TXK::StyleSheet& s = *sheet.Get();
            const TXK::StyleSheet::Features* fallback = it.ParagraphDefaultStyle();
            const TXK::ConstAutoResource<TXK::VirtualFont> font = s.GetFont(fallback);
            if (font.IsSet()) {
                const TXK::Array<unsigned short>& name = font.Get()->GetFontName();
                // A name of 255 units or more is skipped, so SetFontName is not called for it.
                // Shorter names fit the 256-unit array together with their terminator.
                if (name.Length() < kFontNameLimit) {
                    unsigned short units[kFontNameLimit + 1] = {};
                    const std::int32_t n = TXK::CopyNameUnits(name, units, kFontNameLimit);
                    units[n] = 0;
                    char16_t wide[kFontNameLimit + 1] = {};
                    // Runs to n inclusive, so the terminator is copied too.
                    for (std::int32_t i = 0; i <= n; ++i)
                        wide[i] = static_cast<char16_t>(units[i]);
                    character->SetFontName(wide, 0);
                }
            }
            const float size = s.GetFontSize(fallback);
            character->SetFontSize(Twips(size));
            int32_t spacing = 0;
            // Line spacing is a percentage of the font size, kept in twentieths. A fixed leading
            // of 18 at size 12 is 150 percent and gives 3000; automatic leading of 1.2 is 120
            // percent, passed through Twips.
            if (s.GetAutoLeading(fallback))
                spacing = Twips(p.autoLeading * 100.0f);
            else
                spacing = RoundHalfAway(s.GetLeading(fallback) * 100.0f * 20.0f / size);
            character->SetLineSpacing(spacing, 0);

            const float shift = s.GetBaselineShift(fallback);
            // Only the shift of the first character is kept, because step 7 adds it to the first
            // baseline.
            if (it.Position() == 0)
                firstBaselineShift = shift;
            character->SetUnderline(s.GetUnderlinePosition(fallback) != 0);
            character->SetStrikethrough(s.GetStrikethroughPosition(fallback) != 0);
            character->SetBaselineShift(RoundHalfAway(shift));

            const int32_t caps = s.GetFontCaps(fallback);
            // A caps value outside 0 to 3 is not passed on to the host.
            if (caps >= 0 && caps <= 3)
                character->SetCaps(caps);
            LanguageCodeFor(s.GetLanguage(fallback), &language);
            character->SetLanguage(language.Text());

            const std::pair<std::int32_t, std::int32_t> kern = it.KernBefore();
            character->SetAutoKern(kern.first != 0);
            character->SetTracking(s.GetTracking(fallback), 0);

            if (s.GetFillFlag(fallback)) {
                const TXK::AutoPtr<TXK::VirtualPaint> paint = s.GetFillColor(fallback);
                const TXK::Color* colour = paint ? paint->GetColor() : nullptr;
                if (colour) {
                    // Black is the colour that stays if ToHostColor cannot convert this one.
                    QRI::ColourBytes rgba{0, 0, 0, 255};
                    ToHostColor(*colour, &rgba);
                    character->SetColor(rgba);
                }
            }

            // The OpenType position wins; the plain baseline setting is read only when that is 0.
            // After that 1 means superscript, 2 subscript and anything else normal script.
            int32_t position = s.GetFontOTPosition(fallback);
            if (position == 0)
                position = s.GetFontBaseline(fallback);
            if (position == 1)
                character->SetSuperscript();
            else if (position == 2)
                character->SetSubscript();
            else
                character->SetNormalScript();
            if (s.GetFauxBold(fallback))
                character->SetFauxBold(1);
            if (s.GetFauxItalic(fallback))
                character->SetFauxItalic(1);
            character->SetCrossStreamBaseline(s.GetBaselineDirection(fallback) == 2);
        }

        // Control code 3 becomes a line separator and marks the text as having a forced break,
        // which changes the x in step 7. Line feed and carriage return each become a paragraph
        // separator, so a pair of them would give two.
        char16_t unit = static_cast<char16_t>(it.GetCharacter());
        if (unit == 0x0003) {
            unit = kForcedLineBreak;
            forcedBreak = true;
        } else if (unit == 0x000A || unit == 0x000D) {
            unit = kParagraphBreak;
        }
        text->AppendText(item, &unit, 1, 0, paragraph, character);
        it.Next();
    }

    // 6. The attribute objects go, character first.
    disposal.Now();

    // 7. The placement.
    // A frame with nothing to bound (no frame, no composed glyph) keeps the
    // corner it has instead of the empty rectangle's far extent.
    int32_t x = IsEmpty(kind0) ? 0 : Twips(kind0.left);
    int32_t y = IsEmpty(kind0) ? 0 : Twips(kind0.top);
    // Horizontal text of frame type 0 with no missing fonts is placed by its composed bounds and
    // first baseline. All other text keeps the corner of its frame rectangle.
    if (!vertical && !hasMissing && frameType == 0) {
        // Takes the smallest indents back out of the left edge, since the host item carries them
        // as paragraph attributes. With left 100, start indent 10 and first-line indent 5, x comes
        // from 85, or from 90 after a forced break, where only the start indent counts.
        if (!IsEmpty(kind3))
            x = forcedBreak ? Twips(kind3.left - startMinimum) : Twips(kind3.left - (startMinimum + firstLineMinimum));
        int32_t info = 0;
        text->GetTextInfo(item, &info);
        // Drops the frame's top; without any baseline the item stays at 0.
        y = 0;
        TXK::BaselineRanges baselines;
        if (object.view)
            rendering_->Baselines(*object.view, frame, &baselines);
        // The first baseline gives the height: a shift of 2 and a baseline at 30 put the item at
        // 32, converted to twips.
        if (baselines.Length() > 0)
            y = Twips(firstBaselineShift + baselines[0].minimum.y);
    }

    // 8. The item's matrix.
    QRI::Matrix m;
    // The matrix begins as identity and takes only the translation, so no scale or rotation is
    // added to the item here.
    math->SetIdentity(&m);
    math->SetTranslation(&m, QRI::Point{x, y});
    text->SetTextMatrix(item, &m);
    return 0;
}

// ------------------------------------------------------------ the document's accessor

TextLayerConverter* ImportDocument::GetTextLayerConverter()
{
    // Gives null without an image or when the load fails. The converter is created once and kept
    // even after a failed load, so the next call tries to load again.
    if (!image_)
        return nullptr;
    if (!converter_)
        converter_ = std::make_unique<TextLayerConverter>();
    // Passes this document as the owner whose colour conversions ToHostColor uses.
    if (!converter_->LoadDocument(image_.Get(), this))
        return nullptr;
    return converter_.get();
}

} // namespace PixmoorReader
