/*
 * Helpers for the dialogs: they load layout scripts from the script folder into zero-terminated
 * buffers, check input contracts, and adapt suppliers and eve dialogs to the types the dialogs
 * work with. For a script, the size is asked first, a zeroed buffer of that size is made, and the
 * read then fills all but its last four bytes.
 */
#include "DialogSupport.h"

#include <cstring>

#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "qelcore/Debug.h"

namespace Frw::UI {

UTF16String LayoutScriptFolder()
{
    return QDR::PathUtils::AddTrailingSlash(QDR::DirectoryRegistry::FindDirectory(u"eve.scripts.obsolete"));
}

// Returns the file size plus four bytes for the terminating zeros: 100 bytes on disk give 104, and
// an empty file gives 4. Zero therefore means that the file is missing or could not be opened or
// measured.
uint64_t GetLayoutScriptFileSize(const UTF16String& fileName)
{
    const UTF16String path = LayoutScriptFolder() + fileName;
    if (!QDR::PathUtils::ExistsOnDisk(path))
        return 0;
    QDR::File file;
    if (file.Open(path) != 0)
        return 0;
    uint64_t size = 0;
    if (file.SizeOnDisk(size) != 0)
        return 0;
    return size + 4;
}

// Writes no terminator itself, so the caller must pass a zeroed buffer. A capacity of 104 reads at
// most 100 bytes; below 4 nothing is read and the result is still true. After a failed read the
// buffer may hold part of the file.
bool ReadLayoutScriptFile(char* buffer, uint32_t capacity, const UTF16String& fileName)
{
    const UTF16String path = LayoutScriptFolder() + fileName;
    if (!buffer || !QDR::PathUtils::ExistsOnDisk(path))
        return false;
    QDR::File file;
    if (file.Open(path) != 0)
        return false;
    // Never into the four terminating zeros.
    const uint32_t room = capacity >= 4 ? capacity - 4 : 0;
    uint32_t done = 0;
    // A read may deliver less than asked for, so it is repeated until the room is full or the file
    // ends.
    while (done < room) {
        uint32_t got = 0;
        if (file.Read(buffer + done, room - done, &got) != 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    return true;
}

void LayoutScriptBuffer::Load(const UTF16String& fileName)
{
    // Sizes are 32-bit: the low 32 bits of the size, an empty array for a
    // missing file.
    mSize = uint32_t(GetLayoutScriptFileSize(fileName));
    // The parentheses zero the array, which supplies the terminator. At least one byte is
    // allocated, so a missing file still leaves mData set and CopyTo then yields empty text.
    mData.reset(new char[mSize ? mSize : 1]());
    (void)ReadLayoutScriptFile(mData.get(), mSize, fileName);
}

// Fails only while no buffer exists. The text ends at the first zero byte, and it replaces what
// the stream held.
bool LayoutScriptBuffer::CopyTo(std::stringstream& stream) const
{
    if (!mData)
        return false;
    const size_t length = mSize ? strnlen(mData.get(), mSize) : 0;
    stream.str(std::string(mData.get(), length));
    return true;
}

void CheckInputContract(bool condition, std::string_view conditionText, std::string_view file, int line)
{
    if (condition)
        return;
    // Stopping in a debugger is the reporter's answer; with none attached a
    // break would only end the process, so it is not acted on.
    (void)zereviz::debug::BreakAfterContractDialog(conditionText, file, line);
    zereviz::config::ThrowError(
        "$$$/zereviz/utility/Error/Contract/InputContractViolation=An input contract violation has occurred!", 0, 105,
        25, true, {}, {}, {}, {});
}

paintrig::Ref<paintrig::Supplier> SupplierFor(const paintrig::SupplierInterface* supplier)
{
    auto* own = dynamic_cast<const paintrig::Supplier*>(supplier);
    if (!own)
        return {};
    auto* object = const_cast<paintrig::Supplier*>(own);
    // Adopt takes over a reference without adding one, so it is taken here first; otherwise the
    // returned Ref would release one the caller still counts on.
    object->Retain();
    return paintrig::Ref<paintrig::Supplier>::Adopt(object);
}

qelui::ui::UI_NodeRef ParentFor(qelui::ui::UI_Node* parent) { return qelui::ui::UI_NodeRef(parent); }

// If the view is not a UI_EveDialog, nothing is installed and the handler is dropped silently.
void InstallPostClosed(qeleve::UI_Eve& eve, std::function<bool(int32_t&)> handler)
{
    auto view = eve.GetView();
    if (auto* dialog = dynamic_cast<qeleve::UI_EveDialog*>(view.get()))
        dialog->SetOnHandlePostClosedFnx(
            std::make_shared<qeleve::UI_EveDialog::PostClosedFunction>(std::move(handler)));
}

} // namespace Frw::UI
