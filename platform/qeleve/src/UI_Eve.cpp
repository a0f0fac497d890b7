#include "qeleve/UI_Eve.h"

#include <cstring>

namespace qeleve {

using qelui::ui::LayoutError;
using qelui::ui::UI_NodeRef;

int32_t UI_EveDialog::ModalRunEnded(int32_t response)
{
    if (mPostClosed && *mPostClosed) {
        auto fn = std::move(mPostClosed); // once
        mOutcome = (*fn)(response);
    }
    return response;
}

UI_Eve::UI_Eve(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier, UI_NodeRef parent)
    : mViewName(std::move(viewName)), mSupplier(std::move(supplier)), mParent(std::move(parent))
{
}

UI_Eve::~UI_Eve()
{
    if (mView && mView->IsOpen())
        mView->ForceClose(qelui::ui::kResponseCancel);
}

std::shared_ptr<char[]> UI_Eve::GetLayoutStream(const std::string&) { return {}; }

void UI_Eve::ParseEveScript(std::stringstream& script)
{
    const std::string text = script.str();
    qelui::ui::LayoutDocument doc = qelui::ui::ReadLayout(text);
    if (doc.kind != "eve")
        throw LayoutError("the script is not a layout script");
    const qelui::ui::LayoutElement* view = nullptr;
    for (const auto& e : doc.root.children)
        if (e.name == "view") {
            const auto* name = e.Find("name");
            if (name != nullptr && zereviz::utility::UTF16to8(*name) == mViewName)
                view = &e;
        }
    if (view == nullptr)
        throw LayoutError("the script has no view named " + mViewName);

    qelui::ui::UI_NodeBuilder builder(
        mSupplier, [this](const std::string& c, const qelui::ui::LayoutElement& e) { return MakeCustomNode(c, e); },
        [this](const std::string& name) {
            std::shared_ptr<char[]> data = GetLayoutStream(name);
            return data ? std::string(data.get(), std::strlen(data.get())) : std::string();
        });
    // The view element itself is the dialog; its children its content.
    qelui::ui::LayoutElement content = *view;
    content.name = "UI_SubView";
    content.attributes.erase("frame");
    content.attributes.erase("id");
    UI_NodeRef built = builder.Build(content);

    const auto* title = view->Find("title");
    qelui::ui::NodeRef<UI_EveDialog> dialog(new UI_EveDialog(
        mSupplier, title ? qelui::ui::LocalizeLayoutText(*title) : zereviz::UTF16String(), mParent.get()));
    dialog->UI_SetIdentifier(mViewName);
    const qelui::ui::Rect frame = qelui::ui::LayoutFrame(*view).value_or(qelui::ui::Rect{0, 0, 400, 300});
    dialog->UI_SetLocalRectF(frame);
    built->UI_SetLocalRectF(qelui::ui::Rect{0, 0, frame.width, frame.height});
    built->UI_SetLayoutBinding(qelui::ui::kBindStretchWidth | qelui::ui::kBindStretchHeight);
    dialog->GetContentView()->UI_SetLayoutsChildren(true);
    dialog->GetContentView()->ChildPushBack(built);
    mNamed = builder.GetNamedNodes();
    auto button = [&](const char* attribute) -> qelui::ui::UI_Node* {
        const auto* id = view->Find(attribute);
        if (id == nullptr)
            return nullptr;
        auto it = mNamed.find(zereviz::utility::UTF16to8(*id));
        if (it == mNamed.end())
            throw LayoutError("the " + std::string(attribute) + " names no node of the view");
        return it->second.get();
    };
    dialog->SetButtons(button("okButton"), button("cancelButton"));
    mView = dialog;

    SetupView();
    SetupPostCloseCallback();
    dialog->RunModal();
}

UI_NodeRef UI_Eve::GetUINodePtr(const std::string& name, bool) const
{
    auto it = mNamed.find(name);
    return it == mNamed.end() ? UI_NodeRef() : it->second;
}

} // namespace qeleve
