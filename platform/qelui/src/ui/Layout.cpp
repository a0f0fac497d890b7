/*
 * Turns XML layout text into a tree of user interface nodes. ReadLayout parses the text through a
 * SAX reader into plain LayoutElement records and checks the root's name and kind. UI_NodeBuilder
 * then walks those records: BuildElement creates a node through the caller's factory or MakeKind,
 * Apply sets its attributes, and BuildChildren recurses and pulls in included layouts. Nodes with
 * an id are collected in one map on the way, from which UI_ArchivedDialog picks its OK and Cancel
 * buttons. Input that breaks the rules throws LayoutError, with a line number where one is known.
 */
#include "qelui/ui/Layout.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/controls/HotText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "qelcore/Localizer.h"
#include "qelcore/Xml.h"

namespace X = xercesc;

namespace qelui::ui {

// The pointer refers into this element and lasts no longer than it. Null means the attribute is
// absent, which callers treat differently from an empty value.
const zereviz::UTF16String* LayoutElement::Find(const std::string& attribute) const
{
    auto it = attributes.find(attribute);
    return it == attributes.end() ? nullptr : &it->second;
}

namespace {

// Builds the element tree from the parser's callbacks. mStack holds the chain of open elements, so
// its back is the parent of the next start tag. Text between tags is dropped, as no handler takes
// it.
class Reader : public X::DefaultHandler {
public:
    void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const qname,
                      const X::Attributes& attrs) override
    {
        // Checked before the element is added. The limit also bounds the recursion of the builder,
        // which descends the same tree.
        if (mStack.size() >= kMaxLayoutDepth)
            Refuse("nesting deeper than " + std::to_string(kMaxLayoutDepth) + " elements");
        LayoutElement e;
        e.name = zereviz::utility::UTF16to8(std::u16string_view(qname));
        e.line = mLocator ? static_cast<int>(mLocator->getLineNumber()) : 0;
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            e.attributes[zereviz::utility::UTF16to8(std::u16string_view(attrs.getQName(i)))] =
                zereviz::UTF16String(attrs.getValue(i));
        if (mStack.empty()) {
            if (mSeenRoot)
                Refuse("content after the layout element");
            mSeenRoot = true;
            mDoc.root = std::move(e);
            mStack.push_back(&mDoc.root);
            return;
        }
        // Growing this vector may move finished siblings, but the stack points only to open
        // elements, and none of those lies in the vector being grown. The pointers in mStack
        // therefore stay valid.
        mStack.back()->children.push_back(std::move(e));
        mStack.push_back(&mStack.back()->children.back());
    }
    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override { mStack.pop_back(); }
    void setDocumentLocator(const X::Locator* const locator) override { mLocator = locator; }

    // No DTD: it could declare entities that expand without bound or pull
    // in files from elsewhere.
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        Refuse("document type declarations are refused");
    }
    void startEntity(const XMLCh* const) override { Refuse("entities are refused"); }
    X::InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        Refuse("external entities are refused");
    }
    void fatalError(const X::SAXParseException& e) override
    {
        // Only this path fills in line and column; after other refusals both stay 0.
        mLine = static_cast<int>(e.getLineNumber());
        mColumn = static_cast<int>(e.getColumnNumber());
        Refuse("not well-formed XML at line " + std::to_string(mLine) + ", column " + std::to_string(mColumn) + ": " +
               zereviz::utility::UTF16to8(std::u16string_view(e.getMessage())));
    }
    // Errors the parser could recover from end the reading just like fatal ones.
    void error(const X::SAXParseException& e) override { fatalError(e); }

    // The exception merely stops the parser and its text is not used. ReadLayout catches it and
    // builds its LayoutError from the message and position kept here.
    [[noreturn]] void Refuse(std::string message)
    {
        mMessage = std::move(message);
        throw X::SAXException(u"refused");
    }

    LayoutDocument mDoc;
    std::vector<LayoutElement*> mStack;
    bool mSeenRoot = false;
    const X::Locator* mLocator = nullptr;
    std::string mMessage = "the layout could not be read";
    int mLine = 0, mColumn = 0;
};

std::string Narrow(const zereviz::UTF16String& s) { return zereviz::utility::UTF16to8(s); }

[[noreturn]] void Fail(const LayoutElement& e, const std::string& what)
{
    throw LayoutError(e.name + " at line " + std::to_string(e.line) + ": " + what, e.line);
}

// An absent attribute gives an empty vector, so the caller can keep its default. A present one
// must hold exactly count numbers split by white space: for count 4, "0 0 100 20" is accepted,
// while "0,0,100,20" is refused because the word does not end after its first number.
std::vector<double> Numbers(const LayoutElement& e, const std::string& attribute, size_t count)
{
    const auto* v = e.Find(attribute);
    std::vector<double> out;
    if (v == nullptr)
        return out;
    std::istringstream in(Narrow(*v));
    std::string word;
    while (in >> word) {
        char* end = nullptr;
        const double d = std::strtod(word.c_str(), &end);
        // Refuses a word that does not start with a number, one with characters left over such as
        // 12px, and infinity or NaN, which strtod would accept.
        if (end == word.c_str() || *end != '\0' || !std::isfinite(d))
            Fail(e, "the " + attribute + " \"" + Narrow(*v) + "\" is not " + std::to_string(count) + " numbers");
        out.push_back(d);
    }
    if (out.size() != count)
        Fail(e, "the " + attribute + " \"" + Narrow(*v) + "\" is not " + std::to_string(count) + " numbers");
    return out;
}

std::optional<double> Number(const LayoutElement& e, const std::string& attribute)
{
    auto n = Numbers(e, attribute, 1);
    return n.empty() ? std::nullopt : std::optional<double>(n[0]);
}

// Has three outcomes: true, false, or nothing when the attribute is absent. Other spellings, such
// as yes or True, throw.
std::optional<bool> Flag(const LayoutElement& e, const std::string& attribute)
{
    const auto* v = e.Find(attribute);
    if (v == nullptr)
        return std::nullopt;
    if (*v == u"true" || *v == u"1")
        return true;
    if (*v == u"false" || *v == u"0")
        return false;
    Fail(e, "the " + attribute + " \"" + Narrow(*v) + "\" is not true or false");
}

zereviz::UTF16String Text(const LayoutElement& e, const std::string& attribute = "text")
{
    const auto* v = e.Find(attribute);
    return v ? LocalizeLayoutText(*v) : zereviz::UTF16String();
}

// A whole-number setting; one outside the 32-bit range is refused like text
// that is no number (converting it would be undefined).
std::optional<int32_t> Whole(const LayoutElement& e, const std::string& attribute)
{
    auto n = Number(e, attribute);
    if (!n)
        return std::nullopt;
    // The upper bound is excluded because 2147483648 is the first value that no longer fits. A
    // fraction is accepted and cut off, so 3.9 becomes 3.
    if (*n < double(INT32_MIN) || *n >= 2147483648.0)
        Fail(e, "the " + attribute + " \"" + Narrow(*e.Find(attribute)) + "\" is out of range");
    return static_cast<int32_t>(*n);
}

// The fallback stands in for an absent attribute only; a malformed or out-of-range value still
// throws.
int32_t Int(const LayoutElement& e, const std::string& attribute, int32_t fallback)
{
    return Whole(e, attribute).value_or(fallback);
}

// Option bits: the whole unsigned 32-bit range.
uint32_t Bits(const LayoutElement& e, const std::string& attribute, uint32_t fallback)
{
    auto n = Number(e, attribute);
    if (!n)
        return fallback;
    // A negative number is refused here, since converting it to unsigned would be undefined.
    // 4294967295 is the largest whole number accepted.
    if (*n < 0 || *n >= 4294967296.0)
        Fail(e, "the " + attribute + " \"" + Narrow(*e.Find(attribute)) + "\" is out of range");
    return static_cast<uint32_t>(*n);
}

} // namespace

// Accepts two kinds of root: a UINodeArchive, which must carry version 1, and eve, whose version
// is not looked at. A missing kind reads as empty and is refused as unknown.
LayoutDocument ReadLayout(const std::string& utf8)
{
    // Comes before the first Xerces object is made, as the library has to be initialised by then.
    zereviz::xml::StartXMLParser();
    // The length of 5 keeps the zero byte in the set; without it the string would end at that
    // byte. Text of nothing but white space and zeros thus counts as empty.
    if (utf8.find_first_not_of(std::string(" \t\r\n\0", 5)) == std::string::npos)
        throw LayoutError("the layout is empty");
    // Declared before the parser and so destroyed after it, since the parser keeps plain pointers
    // to this reader.
    Reader reader;
    std::unique_ptr<X::SAX2XMLReader> parser(X::XMLReaderFactory::createXMLReader());
    parser->setFeature(X::XMLUni::fgSAX2CoreNameSpaces, false);
    parser->setFeature(X::XMLUni::fgSAX2CoreValidation, false);
    // These settings stop the parser from fetching outside material by itself, in addition to the
    // refusals in Reader.
    parser->setFeature(X::XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(X::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    X::SecurityManager security;
    security.setEntityExpansionLimit(16);
    parser->setProperty(X::XMLUni::fgXercesSecurityManager, &security);
    parser->setContentHandler(&reader);
    parser->setErrorHandler(&reader);
    parser->setLexicalHandler(&reader);
    parser->setEntityResolver(&reader);
    // A layout read from a buffer may carry the terminating zeros.
    const size_t length = std::min(utf8.size(), utf8.find('\0'));
    // The source reads straight from the caller's string without copying it, so utf8 has to stay
    // unchanged until the parse is over.
    X::MemBufInputSource source(reinterpret_cast<const XMLByte*>(utf8.data()), length, "layout");
    try {
        parser->parse(source);
    } catch (const X::SAXException&) {
        // The reader's own message and position are used, because the exception it throws carries
        // just a fixed word.
        throw LayoutError(reader.mMessage, reader.mLine, reader.mColumn);
    } catch (const X::XMLException& e) {
        throw LayoutError("XML error: " + zereviz::utility::UTF16to8(std::u16string_view(e.getMessage())));
    }
    if (!reader.mSeenRoot || !reader.mStack.empty())
        throw LayoutError("the layout ends early");
    LayoutDocument& doc = reader.mDoc;
    if (doc.root.name != "layout")
        throw LayoutError("the root element is " + doc.root.name + ", not layout");
    const auto* kind = doc.root.Find("kind");
    doc.kind = kind ? Narrow(*kind) : std::string();
    if (doc.kind == "UINodeArchive") {
        const auto* version = doc.root.Find("version");
        if (version == nullptr || *version != u"1")
            throw LayoutError("node archive version is not 1");
    } else if (doc.kind != "eve") {
        throw LayoutError("unknown layout kind \"" + doc.kind + "\"");
    }
    // doc is a reference to the reader's member, so without the move the whole tree would be
    // copied.
    return std::move(doc);
}

// The order is left, top, width, height: "10 20 100 30" is a box 100 wide and 30 high at 10, 20. A
// size of 0 is allowed, and an absent frame gives no value instead of an empty rectangle.
std::optional<Rect> LayoutFrame(const LayoutElement& e)
{
    auto f = Numbers(e, "frame", 4);
    if (f.empty())
        return std::nullopt;
    if (f[2] < 0 || f[3] < 0)
        Fail(e, "the frame has a negative size");
    return Rect{float(f[0]), float(f[1]), float(f[2]), float(f[3])};
}

zereviz::UTF16String LocalizeLayoutText(const zereviz::UTF16String& text)
{
    // Searching backwards from position 0 tests the start of the text alone, so a marker further
    // in does not count. Text without the marker is returned unchanged.
    if (text.rfind(u"$$$/", 0) == 0)
        return zereviz::config::Localize(Narrow(text));
    return text;
}

UI_NodeBuilder::UI_NodeBuilder(paintrig::Ref<paintrig::Supplier> supplier, NodeFactory factory,
                               LayoutStreamFunction layouts)
    : mSupplier(std::move(supplier)), mFactory(std::move(factory)), mLayouts(std::move(layouts))
{
}

UI_NodeRef UI_NodeBuilder::BuildArchive(const std::string& utf8)
{
    LayoutDocument doc = ReadLayout(utf8);
    if (doc.kind != "UINodeArchive")
        throw LayoutError("not a node archive");
    if (doc.root.children.size() != 1)
        throw LayoutError("a node archive holds exactly one node tree");
    return Build(doc.root.children.front());
}

// The names and radio groups gathered so far are not cleared, so building twice with one builder
// requires identifiers that are unique across both trees.
UI_NodeRef UI_NodeBuilder::Build(const LayoutElement& element)
{
    UI_NodeRef root = BuildElement(element, {}, 0);
    if (mSupplier)
        root->UI_SetDrawSupplier(mSupplier);
    return root;
}

// An unknown identifier gives an empty reference instead of an error. Nodes from included layouts
// are found under their prefixed names.
UI_NodeRef UI_NodeBuilder::GetNode(const std::string& identifier) const
{
    auto it = mNamed.find(identifier);
    return it == mNamed.end() ? UI_NodeRef() : it->second;
}

// Names are matched exactly, including case. An unknown one gives an empty reference, which
// BuildElement turns into an error with the line number.
UI_NodeRef UI_NodeBuilder::MakeKind(const LayoutElement& e)
{
    using namespace controls;
    const std::string& k = e.name;
    auto make = [](auto* p) { return UI_NodeRef(p); };
    if (k == "UI_Node" || k == "UI_SubView" || k == "view")
        return make(new UI_SubView());
    if (k == "UI_LayoutView")
        return make(new UI_LayoutView());
    if (k == "UI_TransformSubView")
        return make(new UI_TransformSubView());
    if (k == "UI_ArrangementView")
        return make(new UI_ArrangementView());
    if (k == "UI_Button")
        return make(new UI_Button());
    if (k == "UI_TextButton")
        return make(new UI_TextButton());
    if (k == "UI_PictureButton")
        return make(new UI_PictureButton());
    if (k == "UI_Checkbox")
        return make(new UI_Checkbox());
    if (k == "UI_RadioButton")
        return make(new UI_RadioButton());
    if (k == "UI_Popup")
        return make(new UI_Popup());
    if (k == "UI_StaticText")
        return make(new UI_StaticText());
    if (k == "UI_StaticImage")
        return make(new UI_StaticImage());
    if (k == "UI_TextEdit")
        return make(new UI_TextEdit({}, Bits(e, "options", 0)));
    if (k == "UI_NumberEdit")
        return make(new UI_NumberEdit({}, Bits(e, "options", 0)));
    if (k == "UI_Slider")
        return make(new UI_Slider());
    if (k == "UI_OutlineBox")
        return make(new UI_OutlineBox());
    if (k == "UI_Divider")
        return make(new UI_Divider());
    if (k == "UI_ListBox")
        return make(new UI_ListBox());
    if (k == "UI_TabWell")
        return make(new UI_TabWell());
    if (k == "UI_TabContainer")
        return make(new UI_TabContainer());
    if (k == "UI_ScrollView")
        return make(new UI_ScrollView(Bits(e, "options", kScrollVertical)));
    if (k == "UI_ProgressBar")
        return make(new UI_ProgressBar());
    // A negative column count becomes 0 first, since converting it to size_t would yield a huge
    // number.
    if (k == "UI_MultiColumnTree")
        return make(new UI_MultiColumnTree(static_cast<size_t>(std::max(0, Int(e, "columns", 1))),
                                           static_cast<float>(Int(e, "rowHeight", 21))));
    return {};
}

UI_NodeRef UI_NodeBuilder::BuildElement(const LayoutElement& e, const std::string& prefix, int includeDepth)
{
    UI_NodeRef node;
    // The factory is asked first, so a caller can add classes or replace built-in ones; an empty
    // result falls through to MakeKind.
    if (mFactory)
        node = mFactory(e.name, e);
    if (!node)
        node = MakeKind(e);
    if (!node)
        Fail(e, "unknown node class " + e.name);
    Apply(*node, e, prefix);
    BuildChildren(*node, e, prefix, includeDepth);
    return node;
}

// Controls are recognised by casting the node and not by the element's name, so a subclass made by
// the factory receives the attributes of its base class too.
void UI_NodeBuilder::Apply(UI_Node& node, const LayoutElement& e, const std::string& prefix)
{
    using namespace controls;
    if (const auto* id = e.Find("id")) {
        // Inside an include named footer the id ok becomes footer_ok, so two different includes
        // can use the same ids.
        const std::string name = prefix + Narrow(*id);
        if (mNamed.count(name))
            Fail(e, "the identifier " + name + " is used twice");
        node.UI_SetIdentifier(name);
        // The map holds a reference, so a named node lives at least as long as the builder's entry
        // for it.
        mNamed[name] = UI_NodeRef(&node);
    }
    if (auto frame = LayoutFrame(e))
        node.UI_SetLocalRectF(*frame);
    if (e.Find("binding"))
        node.UI_SetLayoutBinding(Bits(e, "binding", 0));
    if (auto l = Flag(e, "layoutsChildren"))
        node.UI_SetLayoutsChildren(*l);
    // Acts on false alone; with true or no attribute the node keeps the visibility it was created
    // with.
    if (auto v = Flag(e, "visible"); v && !*v)
        node.UI_Hide();
    if (auto en = Flag(e, "enabled"))
        node.UI_SetEnabled(*en);
    if (e.Find("tooltip"))
        node.UI_SetToolTip(Text(e, "tooltip"), float(Number(e, "tooltipWidth").value_or(0)));
    if (auto s = Number(e, "fontSize"))
        node.UI_SetFontSize(float(*s));

    if (auto* a = dynamic_cast<UI_ArrangementView*>(&node)) {
        a->SetArrangementType(Int(e, "arrangement", UI_ArrangementView::kRow));
        auto in = Numbers(e, "insets", 4);
        if (!in.empty())
            a->SetInsets({float(in[0]), float(in[1]), float(in[2]), float(in[3])});
        a->SetSpacing(float(Number(e, "spacing").value_or(0)));
    }
    if (auto* b = dynamic_cast<UI_TextButton*>(&node))
        b->SetText(Text(e));
    if (auto* r = dynamic_cast<UI_RadioButton*>(&node)) {
        r->SetText(Text(e));
        if (const auto* g = e.Find("group")) {
            // The key carries the prefix, so radios with the same group name in different includes
            // stay independent. The first radio of a group creates it and later ones join.
            auto& group = mGroups[prefix + Narrow(*g)];
            if (!group)
                group = zereviz::utility::RefPtr<UI_RadioGroup>(new UI_RadioGroup());
            group->AddRadio(r);
        }
        // Set after joining the group, so the group is already in place when the starting value
        // arrives.
        r->SetValue(Int(e, "value", 0));
    } else if (auto* c = dynamic_cast<UI_Checkbox*>(&node)) {
        c->SetText(Text(e));
        c->SetValue(Int(e, "value", 0));
        if (auto m = Number(e, "markSize"))
            c->SetMarkSize(float(*m));
    }
    if (auto* s = dynamic_cast<UI_StaticText*>(&node)) {
        s->SetValue(Text(e));
        s->SetAlignment(Int(e, "alignment", kAlignLeft));
        s->SetMultiLine(Flag(e, "multiLine").value_or(false));
        s->SetTruncation(Int(e, "truncation", 0));
    }
    if (auto* o = dynamic_cast<UI_OutlineBox*>(&node))
        o->GetCaption()->SetValue(Text(e));
    // The else below matters for a node that passes both casts: it is set up as a number and its
    // value is not replaced by the text attribute.
    if (auto* n = dynamic_cast<UI_NumberEdit*>(&node)) {
        n->SetNumberFormat(Bits(e, "format", 0));
        // The range is set before the value. The defaults of -1e300 and 1e300 leave the field
        // practically unbounded.
        n->SetMinMax(Number(e, "min").value_or(-1e300), Number(e, "max").value_or(1e300));
        n->SetValue(Number(e, "value").value_or(0));
        n->SetAlignment(Int(e, "alignment", kAlignLeft));
    } else if (auto* t = dynamic_cast<UI_TextEdit*>(&node)) {
        t->SetValue(Text(e));
        t->SetAlignment(Int(e, "alignment", kAlignLeft));
        auto m = Numbers(e, "margins", 2);
        if (!m.empty())
            t->SetMargins(float(m[0]), float(m[1]));
    }
    if (auto* bar = dynamic_cast<UI_ProgressBar*>(&node)) {
        bar->SetMaximum(Number(e, "max").value_or(bar->GetMaximum()));
        bar->SetValue(Number(e, "value").value_or(0));
    }
    if (auto* sl = dynamic_cast<UI_Slider*>(&node)) {
        auto ext = Numbers(e, "extent", 2);
        if (!ext.empty()) {
            // Equal ends are accepted; only a first number above the second is refused.
            if (ext[0] > ext[1])
                Fail(e, "the extent runs backwards");
            sl->SetExtent({ext[0], ext[1]});
        }
        // Depends on the extent being set first: with extent "10 50" and no value the slider
        // starts at 10.
        sl->SetValue(Number(e, "value").value_or(sl->GetExtent().first));
        if (auto p = Number(e, "page"))
            sl->SetPageSize(*p);
        if (auto l = Number(e, "line"))
            sl->SetLineSize(*l);
        sl->SetDirection(Int(e, "direction", 0));
    }
}

void UI_NodeBuilder::BuildChildren(UI_Node& node, const LayoutElement& e, const std::string& prefix, int includeDepth)
{
    auto* popup = dynamic_cast<controls::UI_Popup*>(&node);
    // A tab container's children are its tabs: each element is a tab view
    // titled by its text, an include one view holding the layout's nodes.
    auto* tabs = dynamic_cast<controls::UI_TabContainer*>(&node);
    for (const LayoutElement& c : e.children) {
        // Items and separators are entries of the popup and not nodes, so they have no id or frame
        // and skip BuildElement.
        if (c.name == "item" || c.name == "separator") {
            if (popup == nullptr)
                Fail(c, "an item outside a popup");
            // An item without a value attribute passes no value, which is distinct from 0. The
            // last argument means disabled, hence the inverted enabled flag.
            if (c.name == "separator")
                popup->AddSeparator();
            else
                popup->AddItem(Text(c), c.Find("value") ? std::optional<int32_t>(Int(c, "value", 0)) : std::nullopt,
                               !Flag(c, "enabled").value_or(true));
            continue;
        }
        if (c.name == "include") {
            const auto* name = c.Find("name");
            if (name == nullptr)
                Fail(c, "an include without a name");
            // The depth grows by one per include, so depths 0 to 7 pass and a ninth level is
            // refused. This also ends a layout that includes itself.
            if (includeDepth >= 8)
                Fail(c, "includes nested too deep");
            const std::string layout = Narrow(*name);
            // Without a layout function the text is empty, so the include is reported as missing
            // just below.
            const std::string text = mLayouts ? mLayouts(layout) : std::string();
            if (text.empty() || text.find_first_not_of(std::string(" \t\r\n\0", 5)) == std::string::npos)
                Fail(c, "the included layout " + layout + " is missing");
            LayoutDocument doc;
            try {
                doc = ReadLayout(text);
            } catch (const LayoutError& err) {
                // Adds the layout's name, since the line and column passed on count within the
                // included text and not within the including one.
                throw LayoutError("included layout " + layout + ": " + err.what(), err.Line(), err.Column());
            }
            if (tabs != nullptr) {
                // This view is created here and does not pass through Apply, so GetNode does not
                // find it, although the nodes inside it are registered.
                UI_NodeRef view(new UI_SubView(prefix + layout));
                for (const LayoutElement& inner : doc.root.children)
                    view->ChildPushBack(BuildElement(inner, prefix + layout + "_", includeDepth + 1));
                // The tab takes the include's text as its title, or the layout's name if it has
                // none.
                tabs->AddTab(c.Find("text") ? Text(c) : zereviz::utility::AsciiToUTF16(layout), view);
                continue;
            }
            // Adds the top-level nodes of the included layout directly to this node; attributes on
            // its root element are not applied.
            for (const LayoutElement& inner : doc.root.children)
                node.ChildPushBack(BuildElement(inner, prefix + layout + "_", includeDepth + 1));
            continue;
        }
        if (tabs != nullptr) {
            tabs->AddTab(Text(c), BuildElement(c, prefix, includeDepth));
            continue;
        }
        node.ChildPushBack(BuildElement(c, prefix, includeDepth));
    }
    // Done last, because the index can only refer to items once they have been added.
    if (popup != nullptr)
        if (auto sel = Whole(e, "selected"))
            popup->SetSelectedIndex(*sel);
}

} // namespace qelui::ui

namespace qelui::ui {

// Loads the named archive, builds its tree and fits the dialog around it. Failures throw from the
// constructor, so a dialog that exists has its content and its named buttons resolved.
UI_ArchivedDialog::UI_ArchivedDialog(paintrig::Ref<paintrig::Supplier> supplier,
                                     const qelui::utility::OS_ResourceManager* resources,
                                     const std::string& resourceName, zereviz::UTF16String title, UI_Node* parent,
                                     uint32_t flags, Point origin, UI_NodeBuilder::NodeFactory factory)
    : UI_Dialog(supplier, std::move(title), parent, flags)
{
    UI_SetIdentifier(resourceName);
    std::vector<uint8_t> bytes;
    if (resources == nullptr || !resources->GetBinary("XML", resourceName, bytes))
        throw LayoutError("no archive named " + resourceName);
    const LayoutDocument doc = ReadLayout(std::string(bytes.begin(), bytes.end()));
    if (doc.kind != "UINodeArchive" || doc.root.children.size() != 1)
        throw LayoutError("the resource " + resourceName + " is not a node archive with one tree");
    const LayoutElement& top = doc.root.children.front();
    UI_NodeBuilder builder(std::move(supplier), std::move(factory));
    UI_NodeRef content = builder.Build(top);
    // Copied out because the builder is local, while the dialog still needs the names for its
    // buttons below.
    mNamed = builder.GetNamedNodes();
    const Rect size = content->UI_GetLocalRectF(false);
    // The window takes the content's size at the given origin: content of 400 by 300 and origin
    // 50, 60 give a window rectangle of 50, 60, 400, 300.
    UI_SetLocalRectF(Rect{origin.x, origin.y, size.width, size.height});
    content->UI_SetLocalRectF(size);
    content->UI_SetLayoutBinding(kBindStretchWidth | kBindStretchHeight);
    GetContentView()->UI_SetLayoutsChildren(true);
    GetContentView()->ChildPushBack(content);
    // A title passed by the caller wins; the archive's title fills in only when that one is empty.
    if (UI_GetTitle().empty())
        if (const auto* t = top.Find("title"))
            UI_SetTitle(LocalizeLayoutText(*t));
    // An absent attribute is allowed and gives no button, while an id that matches no node throws.
    // Without an OK button, Return is left unhandled by the dialog.
    auto button = [&](const char* attribute) -> UI_Node* {
        const auto* id = top.Find(attribute);
        if (id == nullptr)
            return nullptr;
        auto it = mNamed.find(Narrow(*id));
        if (it == mNamed.end())
            throw LayoutError(std::string("the ") + attribute + " names no node of " + resourceName);
        return it->second.get();
    };
    SetButtons(button("okButton"), button("cancelButton"));
}

} // namespace qelui::ui
