// Layouts: the toolkit's XML format for node archives ("UINodeArchive"
// version 1) and layout scripts ("eve"), and the builder that makes node
// trees from them. The format is described in this folder's README and
// pinned by schema/Layout.rng.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "qelui/controls/Controls.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/NodeManager.h"

namespace qelui::ui {

// A layout that cannot be read or built; the message names the fault.
class LayoutError : public std::runtime_error {
public:
    explicit LayoutError(const std::string& message, int line = 0, int column = 0)
        : std::runtime_error(message), mLine(line), mColumn(column)
    {
    }
    int Line() const { return mLine; }
    int Column() const { return mColumn; }

private:
    int mLine, mColumn;
};

// One element of a read layout.
struct LayoutElement {
    std::string name;
    std::map<std::string, zereviz::UTF16String> attributes;
    std::vector<LayoutElement> children;
    int line = 0;

    const zereviz::UTF16String* Find(const std::string& attribute) const;
};

struct LayoutDocument {
    std::string kind;   // "UINodeArchive" or "eve"
    LayoutElement root; // the layout element itself
};

// Elements nested deeper than this are refused.
inline constexpr size_t kMaxLayoutDepth = 64;

// Reads a layout; DTDs, entities and nesting past the cap are refused.
LayoutDocument ReadLayout(const std::string& utf8);

// Builds node trees from layout elements.
class UI_NodeBuilder {
public:
    // Offered every node by class name first; a null answer lets the
    // builder make its own kind.
    using NodeFactory = std::function<UI_NodeRef(const std::string& className, const LayoutElement& element)>;
    // The text of a further layout by name; empty when there is none.
    using LayoutStreamFunction = std::function<std::string(const std::string& name)>;

    explicit UI_NodeBuilder(paintrig::Ref<paintrig::Supplier> supplier = {}, NodeFactory factory = {},
                            LayoutStreamFunction layouts = {});

    // Builds the single node tree of an archive.
    UI_NodeRef BuildArchive(const std::string& utf8);
    // Builds one element and what it holds.
    UI_NodeRef Build(const LayoutElement& element);

    // Every named node built so far, by its (prefixed) identifier.
    const std::map<std::string, UI_NodeRef>& GetNamedNodes() const { return mNamed; }
    UI_NodeRef GetNode(const std::string& identifier) const;

private:
    UI_NodeRef BuildElement(const LayoutElement& element, const std::string& prefix, int includeDepth);
    UI_NodeRef MakeKind(const LayoutElement& element);
    void Apply(UI_Node& node, const LayoutElement& element, const std::string& prefix);
    void BuildChildren(UI_Node& node, const LayoutElement& element, const std::string& prefix, int includeDepth);

    paintrig::Ref<paintrig::Supplier> mSupplier;
    NodeFactory mFactory;
    LayoutStreamFunction mLayouts;
    std::map<std::string, UI_NodeRef> mNamed;
    std::map<std::string, zereviz::utility::RefPtr<controls::UI_RadioGroup>> mGroups;
};

// A dialog built from a node archive, a resource of type "XML" read by name
// through a resource manager. The archive's root becomes the content; its
// size the dialog's; its "okButton" and "cancelButton" name the buttons.
class UI_ArchivedDialog : public UI_Dialog {
public:
    UI_ArchivedDialog(paintrig::Ref<paintrig::Supplier> supplier, const qelui::utility::OS_ResourceManager* resources,
                      const std::string& resourceName, zereviz::UTF16String title = {}, UI_Node* parent = nullptr,
                      uint32_t flags = 0, Point origin = {}, UI_NodeBuilder::NodeFactory factory = {});
    const char* UI_GetClassName() const override { return "UI_ArchivedDialog"; }
    const std::map<std::string, UI_NodeRef>& GetNamedNodes() const { return mNamed; }

private:
    std::map<std::string, UI_NodeRef> mNamed;
};

// The element's frame, when it has one; a malformed one is a LayoutError.
std::optional<Rect> LayoutFrame(const LayoutElement& element);

// Localises a "$$$/..." key; other texts stand as they are.
zereviz::UTF16String LocalizeLayoutText(const zereviz::UTF16String& text);

} // namespace qelui::ui
