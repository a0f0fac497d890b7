// Layout-script dialogs: a script names views; UI_Eve builds the one it was
// made for as a UI_EveDialog, lets the derived class set it up, runs it
// modally and returns after it closed.
#pragma once

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "qelui/ui/Layout.h"

namespace qeleve {

// A dialog built from a layout script. Its post-closed function runs once,
// after the modal loop ended, with the final response; it cannot keep the
// dialog open, and its answer is the run's outcome.
class UI_EveDialog : public qelui::ui::UI_Dialog {
public:
    using PostClosedFunction = std::function<bool(int32_t& response)>;
    using qelui::ui::UI_Dialog::UI_Dialog;
    const char* UI_GetClassName() const override { return "UI_EveDialog"; }

    void SetOnHandlePostClosedFnx(std::shared_ptr<PostClosedFunction> function) { mPostClosed = std::move(function); }
    // The post-closed function's answer, or true when there is none.
    bool GetOutcome() const { return mOutcome; }

protected:
    int32_t ModalRunEnded(int32_t response) override;

private:
    std::shared_ptr<PostClosedFunction> mPostClosed;
    bool mOutcome = true;
};

class UI_Eve {
public:
    UI_Eve(std::string viewName, paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_NodeRef parent);
    UI_Eve(const UI_Eve&) = delete;
    UI_Eve& operator=(const UI_Eve&) = delete;

    // Slot order: destructor, SetupView, Destruction, SetupPostCloseCallback,
    // GetLayoutStream.
    virtual ~UI_Eve();
    virtual void SetupView() {}
    virtual void Destruction() {}
    virtual void SetupPostCloseCallback() {}
    // The text of a further layout the script names; empty when unknown.
    virtual std::shared_ptr<char[]> GetLayoutStream(const std::string& layoutName);

    // Builds the view, calls SetupView then SetupPostCloseCallback, runs the
    // dialog modally and returns after it closed. A script that is empty,
    // malformed or without the view raises qelui::ui::LayoutError.
    void ParseEveScript(std::stringstream& script);

    // The node of that name in the view, or an empty reference.
    qelui::ui::UI_NodeRef GetUINodePtr(const std::string& name, bool required = true) const;
    qelui::ui::NodeRef<qelui::ui::UI_Dialog> GetView() const { return mView; }
    paintrig::Supplier* GetDrawSupplier() const { return mSupplier.Get(); }
    const std::string& GetViewName() const { return mViewName; }

protected:
    // Offered every node first; the default makes none.
    virtual qelui::ui::UI_NodeRef MakeCustomNode(const std::string&, const qelui::ui::LayoutElement&) { return {}; }

private:
    std::string mViewName;
    paintrig::Ref<paintrig::Supplier> mSupplier;
    qelui::ui::UI_NodeRef mParent;
    qelui::ui::NodeRef<qelui::ui::UI_Dialog> mView;
    std::map<std::string, qelui::ui::UI_NodeRef> mNamed;
};

} // namespace qeleve
