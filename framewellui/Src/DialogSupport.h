// What every dialog runner and dialog class shares: the layout-script
// loading, the input contracts, the control lookup, OK, Cancel and the
// post-close handling.
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "QDR/Exceptions.h"
#include "QDR/InterfaceRef.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/Error.h"
#include "qelcore/String.h"
#include "qeleve/UI_Eve.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Node.h"

namespace Frw::UI {

using zereviz::UTF16String;

// The runner form every dialog shares.
using DialogRunner = void (*)(const UTF16String& dialogID, const QDR::InterfaceRef<QDR::QDRUnknown>& dataExchange,
                              const paintrig::SupplierInterface* supplier, qelui::ui::UI_Node* parent);

// The folder of the layout scripts, with a trailing separator.
UTF16String LayoutScriptFolder();
// The file's size plus 4, or 0 when it does not exist or does not open.
uint64_t GetLayoutScriptFileSize(const UTF16String& fileName);
// Reads the file into the buffer, at most `capacity` bytes.
bool ReadLayoutScriptFile(char* buffer, uint32_t capacity, const UTF16String& fileName);

// One zero-filled array of the script's size plus 4, so the text always
// ends in a zero byte.
class LayoutScriptBuffer {
public:
    LayoutScriptBuffer() = default;
    LayoutScriptBuffer(const LayoutScriptBuffer&) = delete;
    LayoutScriptBuffer& operator=(const LayoutScriptBuffer&) = delete;
    void Load(const UTF16String& fileName);
    // The text up to its first zero byte becomes the stream's whole
    // content; false when there is no array.
    bool CopyTo(std::stringstream& stream) const;
    uint32_t Size() const { return mSize; }
    const char* Data() const { return mData.get(); }

private:
    std::unique_ptr<char[]> mData;
    uint32_t mSize = 0;
};

// A failed input contract: the foundation's contract reporter with the
// text, the source file and the line, then the contract error.
void CheckInputContract(bool condition, std::string_view conditionText, std::string_view file, int line);

// The host's supplier as the layout layer takes it (empty for a supplier
// of another kind), and the parent as a counted reference.
paintrig::Ref<paintrig::Supplier> SupplierFor(const paintrig::SupplierInterface* supplier);
qelui::ui::UI_NodeRef ParentFor(qelui::ui::UI_Node* parent);

// Asks the caller's object for an interface; empty when it is null, does
// not answer, or answers a negative result.
template <class T>
QDR::InterfaceRef<T> QueryDataExchange(const QDR::InterfaceRef<QDR::QDRUnknown>& object, const QDR::IID& iid)
{
    QDR::QDRUnknown* unknown = object.Get_NoThrow();
    if (!unknown)
        return {};
    void* out = nullptr;
    if (unknown->QueryInterface(iid, &out) < 0 || !out)
        return {};
    QDR::InterfaceRef<T> result(static_cast<T*>(out));
    static_cast<T*>(out)->Release(); // the query's own reference
    return result;
}

// Steps 3 to 5 of a run: load the script, build the dialog when there is
// text to hand over, let the layout layer run it.
template <class Dialog, class... Args>
void RunScriptedDialog(const UTF16String& scriptName, Args&&... args)
{
    LayoutScriptBuffer buffer;
    buffer.Load(scriptName);
    std::stringstream stream(std::ios::in | std::ios::out);
    if (buffer.CopyTo(stream)) {
        Dialog dialog(std::forward<Args>(args)...);
        dialog.ParseEveScript(stream);
    }
}

// The control of that name and class; "Invalid type conversion." for a
// missing one or one of another class.
template <class T>
qelui::ui::NodeRef<T> GetControl(const qeleve::UI_Eve& eve, const std::string& name)
{
    qelui::ui::UI_NodeRef node = eve.GetUINodePtr(name, true);
    if (T* control = dynamic_cast<T*>(node.get()))
        return qelui::ui::NodeRef<T>(control);
    zereviz::config::ThrowError("$$$/zereviz/utility/Error/InvalidTypeConversion=Invalid type conversion.", 1, 105, 21,
                                true, {}, {}, {}, {});
    return {};
}

// GetControl with the input contract "<member> != NULL" of the dialog's
// source.
template <class T>
qelui::ui::NodeRef<T> RequireControl(const qeleve::UI_Eve& eve, const std::string& name, std::string_view member,
                                     std::string_view source, int line)
{
    qelui::ui::NodeRef<T> control = GetControl<T>(eve, name);
    CheckInputContract(control.get() != nullptr, std::string(member) + " != NULL", source, line);
    return control;
}

// The interface a reference holds; QDR::NullInterfaceException when it is
// empty.
template <class T>
T& Use(const QDR::InterfaceRef<T>& ref)
{
    T* object = ref.Get_NoThrow();
    if (!object)
        throw QDR::NullInterfaceException();
    return *object;
}

// The post-close outcome: 0 cancelled, 1 accepted, anything else nothing.
template <class DataExchange>
bool HandlePostClosed(DataExchange* dataExchange, int32_t response)
{
    if (response != 0 && response != 1)
        return false;
    if (!dataExchange)
        throw QDR::NullInterfaceException();
    dataExchange->SetCancelled(response == 0);
    return response == 1;
}

// Installs the post-close function when the view is a layout dialog.
void InstallPostClosed(qeleve::UI_Eve& eve, std::function<bool(int32_t&)> handler);

} // namespace Frw::UI
