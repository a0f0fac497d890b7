/*
 * Carries out the text operations on the host's items and logs every operation through the host's
 * Record before judging its arguments, so a refused call still leaves a trace. A caller makes an
 * attribute object, sets its values, hands it to CreateText or AppendText and then disposes of it.
 * The attribute objects only gather state; the text calls copy that state into the item, so
 * changing or deleting an object later leaves finished text alone. Items sit in the host's table,
 * keyed by handle. Operations with a status answer 0 when done and 1 when refused.
 */
#include "HostTextModule.h"

#include "HostMatrix.h"

#include <cstdio>
#include <string>

namespace QRI {

namespace {

// Widening to 64 bits lets one helper print every integer argument, and a uint8_t comes out as a
// number rather than a character: 255 gives 255.
std::string I(int64_t v) { return std::to_string(v); }
std::string H(Handle h) { return "#" + std::to_string(h); }
// A null pointer prints as the bare word null, while a string with that text prints in quotes, so
// the log keeps the two apart.
std::string Q(const char16_t* s) { return s ? "\"" + ToUtf8(s) + "\"" : "null"; }
std::string Q8(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }
// Prints code units in hex instead of decoding them, so unpaired surrogates and control characters
// stay visible. The units 0x48 and 0x69 give [0048 0069], and a count of 0 gives [].
std::string Units(const char16_t* s, int32_t n)
{
    // This check must come before the loop: the log line is built before AppendText refuses a null
    // pointer or a negative count.
    if (!s || n < 0)
        return "null";
    // The longest piece is a space, four hex digits and the terminating zero, 6 bytes in all,
    // because a char16_t never needs more than four digits.
    char buf[8];
    std::string out = "[";
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%04X", i ? " " : "", static_cast<unsigned>(s[i]));
        out += buf;
    }
    return out + "]";
}

// The objects live only between their New and Dispose operations; the host
// counts them with its other helpers.
class TextAttributes final : public QRITextAttributes {
public:
    explicit TextAttributes(HostStandIn* h) : host(h) {}
    int32_t SetTextOptions(int32_t a, int32_t b) override
    {
        host->Record("TextAttributes", 1, I(a) + ", " + I(b));
        // Marks the pair as given, so that options of 0, 0 can be told from options that were
        // never set.
        state.hasOptions = true;
        state.options[0] = a;
        state.options[1] = b;
        return 0;
    }
    int32_t SetTextMode(int32_t mode) override
    {
        host->Record("TextAttributes", 6, I(mode));
        state.mode = mode;
        return 0;
    }
    int32_t SetVerticalText(uint8_t on, uint8_t flag) override
    {
        host->Record("TextAttributes", 8, I(on) + ", " + I(flag));
        // The first argument is reduced to a bool, while the second is kept as the number it came
        // in as.
        state.vertical = on != 0;
        state.verticalFlag = flag;
        return 0;
    }
    int32_t SetOpacity(int32_t percent) override
    {
        host->Record("TextAttributes", 9, I(percent));
        state.opacity = percent;
        return 0;
    }
    int32_t SetBlendMode(const char* name) override
    {
        host->Record("TextAttributes", 10, Q8(name));
        // A null name is accepted here and stored as an empty one, unlike a null font name or
        // language code, which is refused.
        state.blendMode = name ? name : "";
        return 0;
    }
    HostStandIn* host;
    TextAttributesState state;
};

class ParagraphAttributes final : public QRIParagraphAttributes {
public:
    explicit ParagraphAttributes(HostStandIn* h) : host(h) {}
    // The four alignments differ only in operation number and stored name. The log line has no
    // arguments because the number already tells which one was chosen, and a later call replaces
    // the earlier alignment.
    int32_t Align(int op, const char* name)
    {
        host->Record("ParagraphAttributes", op, "");
        state.alignment = name;
        return 0;
    }
    int32_t SetAlignLeft() override { return Align(1, "left"); }
    int32_t SetAlignCenter() override { return Align(2, "center"); }
    int32_t SetAlignRight() override { return Align(3, "right"); }
    int32_t SetAlignJustify() override { return Align(4, "justify"); }
    // Shared by the indents and spacings: the member pointer selects the field to fill.
    // SetSpaceBefore(240) logs operation 9 with 240 and leaves 240 in spaceBefore, with no range
    // check or conversion.
    int32_t Set(int op, int32_t ParagraphAttributesState::*field, int32_t twips)
    {
        host->Record("ParagraphAttributes", op, I(twips));
        state.*field = twips;
        return 0;
    }
    int32_t SetStartIndent(int32_t t) override { return Set(5, &ParagraphAttributesState::startIndent, t); }
    int32_t SetEndIndent(int32_t t) override { return Set(6, &ParagraphAttributesState::endIndent, t); }
    int32_t SetFirstLineIndent(int32_t t) override { return Set(7, &ParagraphAttributesState::firstLineIndent, t); }
    int32_t SetSpaceBefore(int32_t t) override { return Set(9, &ParagraphAttributesState::spaceBefore, t); }
    int32_t SetSpaceAfter(int32_t t) override { return Set(10, &ParagraphAttributesState::spaceAfter, t); }
    HostStandIn* host;
    ParagraphAttributesState state;
};

class CharacterAttributes final : public QRICharacterAttributes {
public:
    explicit CharacterAttributes(HostStandIn* h) : host(h) {}
    int32_t SetFontName(const char16_t* name, int32_t reserved) override
    {
        host->Record("CharacterAttributes", 3, Q(name) + ", " + I(reserved));
        // Checked after logging, so the refused call is in the trace and the font name set earlier
        // stays in force.
        if (!name)
            return 1;
        state.fontName = name;
        return 0;
    }
    int32_t SetFauxBold(int32_t on) override
    {
        host->Record("CharacterAttributes", 5, I(on));
        state.fauxBold = on != 0;
        return 0;
    }
    int32_t SetFauxItalic(int32_t on) override
    {
        host->Record("CharacterAttributes", 6, I(on));
        state.fauxItalic = on != 0;
        return 0;
    }
    int32_t SetColor(ColourBytes c) override
    {
        host->Record("CharacterAttributes", 7, I(c.red) + " " + I(c.green) + " " + I(c.blue) + " " + I(c.alpha));
        // Every colour value is a legal one, black and fully transparent included, so a separate
        // flag has to say whether a colour was set.
        state.hasColour = true;
        state.colour = c;
        return 0;
    }
    int32_t Set(int op, int32_t CharacterAttributesState::*field, int32_t value)
    {
        host->Record("CharacterAttributes", op, I(value));
        state.*field = value;
        return 0;
    }
    int32_t SetFontSize(int32_t twips) override { return Set(8, &CharacterAttributesState::fontSize, twips); }
    int32_t SetTracking(int32_t tracking, int32_t reserved) override
    {
        host->Record("CharacterAttributes", 9, I(tracking) + ", " + I(reserved));
        state.tracking = tracking;
        return 0;
    }
    int32_t SetAutoKern(uint8_t on) override { return Flag(10, &CharacterAttributesState::autoKern, on); }
    // Normal, superscript and subscript share one field, so they exclude each other and the last
    // call wins.
    int32_t Script(int op, const char* name)
    {
        host->Record("CharacterAttributes", op, "");
        state.script = name;
        return 0;
    }
    int32_t SetNormalScript() override { return Script(11, "normal"); }
    int32_t SetSuperscript() override { return Script(12, "superscript"); }
    int32_t SetSubscript() override { return Script(13, "subscript"); }
    // The log shows the byte as passed and the state holds only true or false: an argument of 2 is
    // logged as 2 and stored as true.
    int32_t Flag(int op, bool CharacterAttributesState::*field, uint8_t on)
    {
        host->Record("CharacterAttributes", op, I(on));
        state.*field = on != 0;
        return 0;
    }
    int32_t SetCrossStreamBaseline(uint8_t on) override
    {
        return Flag(14, &CharacterAttributesState::crossStreamBaseline, on);
    }
    int32_t SetUnderline(uint8_t on) override { return Flag(18, &CharacterAttributesState::underline, on); }
    int32_t SetStrikethrough(uint8_t on) override { return Flag(19, &CharacterAttributesState::strikethrough, on); }
    int32_t SetBaselineShift(int32_t points) override
    {
        return Set(20, &CharacterAttributesState::baselineShift, points);
    }
    int32_t SetCaps(int32_t caps) override { return Set(21, &CharacterAttributesState::caps, caps); }
    int32_t SetLanguage(const char16_t* code) override
    {
        host->Record("CharacterAttributes", 22, Q(code));
        // As with the font name, null is logged and refused, and the earlier language is kept.
        if (!code)
            return 1;
        state.language = code;
        return 0;
    }
    int32_t SetLineSpacing(int32_t spacing, int32_t reserved) override
    {
        host->Record("CharacterAttributes", 23, I(spacing) + ", " + I(reserved));
        state.lineSpacing = spacing;
        return 0;
    }
    HostStandIn* host;
    CharacterAttributesState state;
};

// The three attribute kinds share one New/Dispose pair: each made object
// counts as a live helper of the host until it is disposed.
template <class Made>
Made* NewHelper(HostStandIn* host, int operation)
{
    host->Record("Text", operation, "");
    // Paired with the decrement in DisposeHelper; a count above 0 after an import means some
    // attribute object was not disposed of.
    ++host->liveHelpers_;
    return new Made(host);
}

// Deletes the object, so the caller must pass a pointer obtained from the matching New operation
// and must not use it again. Null is logged and answered with 1, and the live count stays as it
// was.
template <class Interface>
int32_t DisposeHelper(HostStandIn* host, int operation, Interface* made)
{
    host->Record("Text", operation, "");
    if (!made)
        return 1;
    delete made;
    --host->liveHelpers_;
    return 0;
}

} // namespace

// Joins the bare code units in the order they were appended, leaving out the attributes stored
// beside each of them.
std::u16string TextItemRecord::Text() const
{
    std::u16string out;
    for (const auto& u : units)
        out += u.unit;
    return out;
}

// Read access for users of the host. An unknown handle, or one belonging to an object that is not
// text, gives null because only CreateText in this module adds entries.
const TextItemRecord* HostStandIn::TextItem(Handle id) const
{
    auto it = textItems_.find(id);
    return it == textItems_.end() ? nullptr : &it->second;
}

// The writable counterpart of TextItem. Callers must test for null, since any handle value may
// come in.
TextItemRecord* HostTextModule::Item(Handle text)
{
    auto it = host_->textItems_.find(text);
    return it == host_->textItems_.end() ? nullptr : &it->second;
}

QRITextAttributes* HostTextModule::NewTextAttributes() { return NewHelper<TextAttributes>(host_, 0); }

int32_t HostTextModule::DisposeTextAttributes(QRITextAttributes* attributes)
{
    return DisposeHelper(host_, 1, attributes);
}

QRIParagraphAttributes* HostTextModule::NewParagraphAttributes() { return NewHelper<ParagraphAttributes>(host_, 2); }

int32_t HostTextModule::DisposeParagraphAttributes(QRIParagraphAttributes* attributes)
{
    return DisposeHelper(host_, 3, attributes);
}

QRICharacterAttributes* HostTextModule::NewCharacterAttributes() { return NewHelper<CharacterAttributes>(host_, 4); }

int32_t HostTextModule::DisposeCharacterAttributes(QRICharacterAttributes* attributes)
{
    return DisposeHelper(host_, 5, attributes);
}

// Makes a text object under a frame. A refusal comes before anything is made, so it leaves the
// document and the caller's output handle unchanged.
int32_t HostTextModule::CreateText(Handle* out, Handle parent, QRITextAttributes* attributes)
{
    host_->Record("Text", 6, H(parent));
    // The cast reaches the concrete state behind the interface. It gives null both for a null
    // pointer and for an object of some other implementation, so one test covers both cases.
    auto* text = dynamic_cast<TextAttributes*>(attributes);
    if (!out || !text || !host_->ObjectOf(parent, ObjectKind::Frame))
        return 1;
    Handle t = host_->Make(ObjectKind::Text);
    host_->Object(t)->parent = parent;
    // The link is kept in both directions: the child knows its frame, and the frame lists the
    // child. Code that walks a frame's children would miss the text without this entry.
    host_->Object(parent)->children.push_back(t);
    TextItemRecord& item = host_->textItems_[t];
    item.parent = parent;
    // A copy of the state, not a pointer to the helper, which the caller is free to dispose of
    // right after this call.
    item.attributes = text->state;
    *out = t;
    return 0;
}

// Adds units behind those already in the item, so text in several styles is built by several
// calls. All arguments are checked before the first unit goes in, so a refused call adds nothing;
// a count of 0 with valid arguments succeeds and adds nothing either.
int32_t HostTextModule::AppendText(Handle text, const char16_t* units, int32_t count, int32_t reserved,
                                   QRIParagraphAttributes* paragraph, QRICharacterAttributes* character)
{
    host_->Record("Text", 8,
                  H(text) + ", " + Units(units, count) + ", " + std::to_string(count) + ", " +
                      std::to_string(reserved));
    TextItemRecord* item = Item(text);
    auto* p = dynamic_cast<ParagraphAttributes*>(paragraph);
    auto* c = dynamic_cast<CharacterAttributes*>(character);
    if (!item || !units || count < 0 || !p || !c)
        return 1;
    // Each unit gets its own copy of both states. Appending 3 units and then 2 with another font
    // leaves 5 entries, the first 3 still in the old font. A character outside the basic plane
    // takes two entries, one for each surrogate.
    for (int32_t i = 0; i < count; ++i)
        item->units.push_back({units[i], p->state, c->state});
    return 0;
}

// Width and height differ only in operation number and target field, so both setters come through
// here. An unknown handle is logged and answered with 1.
int32_t HostTextModule::SetSize(int operation, int32_t TextItemRecord::*field, Handle text, int32_t twips)
{
    host_->Record("Text", operation, H(text) + ", " + std::to_string(twips));
    TextItemRecord* item = Item(text);
    if (!item)
        return 1;
    item->*field = twips;
    return 0;
}

int32_t HostTextModule::SetTextWidth(Handle text, int32_t twips)
{
    return SetSize(12, &TextItemRecord::width, text, twips);
}

int32_t HostTextModule::SetTextHeight(Handle text, int32_t twips)
{
    return SetSize(13, &TextItemRecord::height, text, twips);
}

int32_t HostTextModule::SetTextMatrix(Handle text, const Matrix* m)
{
    // The argument text is built first because the log entry must be written before the null
    // matrix is refused.
    std::string args = H(text) + ", ";
    if (m)
        args += "[" + I(m->a) + " " + I(m->b) + " " + I(m->c) + " " + I(m->d) + " " + I(m->tx) + " " + I(m->ty) + "]";
    else
        args += "null";
    host_->Record("Text", 15, args);
    TextItemRecord* item = Item(text);
    if (!item || !m)
        return 1;
    // The new matrix is combined with the one the item already has rather than replacing it, so
    // repeated calls add up and their order matters.
    item->matrix = Then(item->matrix, *m);
    item->hasMatrix = true;
    return 0;
}

// The answer carries the item's unit count; the importer does not read it.
int32_t HostTextModule::GetTextInfo(Handle text, int32_t* value)
{
    // The count is in UTF-16 units over all appends: runs of 5 and 3 units answer 8.
    host_->Record("Text", 17, H(text));
    const TextItemRecord* item = Item(text);
    if (!item || !value)
        return 1;
    *value = static_cast<int32_t>(item->units.size());
    return 0;
}

} // namespace QRI
