// The queue view's footage interpretation: the row context menu, whether
// the selection can be interpreted, and the dialog over the selection.
#include <algorithm>

#include "BatchUI.h"
#include "HeldOutputs.h"
#include "InterpretFootageDialog.h"
#include "QDR/Exceptions.h"
#include "QueueRows.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/utility/Menu.h"
#include "transcodecore/MediaHelpers.h"

namespace QVT::Frontend {

namespace {
// Compared with what the context menu returns, so it must stay distinct from the value for a menu
// closed without a choice.
constexpr int32_t kInterpretFootageMenuCommand = 11;
}

// Walks the selected waiting items and appends the groups, the creators or both for sources that
// have video. Either vector may be null, and neither is cleared first. With firstOnly it stops at
// the first match, which is enough for a yes or no answer.
void BatchUI::CollectInterpretable(std::vector<QVTBatch::IBatchItemGroupRef>* groups,
                                   std::vector<QVTBatch::IMediaCreatorRef>* creators, bool firstOnly)
{
    ItemIDVector selected;
    GetSelectedWaitingItems(selected);
    std::vector<zereviz::utility::Guid> seen;
    for (const ItemIDPair& pair : selected) {
        // Checked inside the loop, so a null queue raises here only when there is a selected item
        // to look up.
        zereviz::config::CheckInputContract(bool(mQueue), "batch!=NULL", kBatchUIContractFile, __LINE__);
        if (!mQueue)
            throw QDR::NullInterfaceException();
        QVTBatch::IBatchItemGroupRef group = mQueue->GetBatchItemGr(pair.groupID);
        zereviz::config::CheckInputContract(bool(group), "batchGrp!=NULL", kBatchUIContractFile, __LINE__);
        if (!group)
            throw QDR::NullInterfaceException();
        // Two outputs of one source make one source to interpret.
        if (std::find(seen.begin(), seen.end(), pair.groupID) != seen.end())
            continue;
        // Marked before the source is examined, so a group turned down below is not examined again
        // for its next output.
        seen.push_back(pair.groupID);
        QVTBatch::IMediaCreatorRef creator = group->GetMediaCreator();
        if (!creator)
            continue;
        BE::Deprecated::IMediaInfoRef info;
        Kvx::BinaryData data;
        BE::ISequenceRef sequence;
        // Only the sequence is used; info and data are there because the call needs somewhere to
        // put them.
        creator->GetMedia(true, info, data, sequence);
        if (!sequence || !TranscodeCore::SequenceHasVideo(sequence))
            continue;
        if (groups)
            groups->push_back(group);
        if (creators)
            creators->push_back(creator);
        if (firstOnly)
            return;
    }
}

// Asks for the first match only, so opening the menu need not load the media of every selected
// source.
bool BatchUI::CanInterpretFootage()
{
    std::vector<QVTBatch::IMediaCreatorRef> creators;
    CollectInterpretable(nullptr, &creators, true);
    return !creators.empty();
}

void BatchUI::GetInterpretableSources(std::vector<QVTBatch::IMediaCreatorRef>& out)
{
    CollectInterpretable(nullptr, &out, false);
}

// Needs both an editable waiting output and an interpretable source. The two lists come from
// separate passes over the selection, so either can be empty while the other is not, and then no
// dialog is shown.
void BatchUI::InterpretFootage()
{
    ItemIDVector outputs;
    GetSelectedEditableWaitingItems(outputs);
    // The dialog writes the groups' settings, so it is handed the groups of
    // the interpretable sources.
    std::vector<QVTBatch::IBatchItemGroupRef> groups;
    CollectInterpretable(&groups, nullptr, false);
    if (outputs.empty() || groups.empty())
        return;
    // A named object, so it lives until the method ends, after the dialog call has returned or
    // thrown. As an unnamed temporary it would be gone before the dialog opened.
    HeldOutputs held(mQueue, outputs);
    Dialog::DisplayInterpretFootageDialog(qelui::ui::KeepAlive(UI_GetRootNode()), groups);
}

void BatchUI::OnRowContextMenu(const qelui::controls::UI_MultiColumnTreeRowPtr& row, qelui::ui::Point point)
{
    // The selection must be set before the menu is built, because both CanInterpretFootage and
    // InterpretFootage work on the selection and not on the clicked row.
    SelectRow(row.get(), true, false, true);
    auto* output = dynamic_cast<BatchItem*>(row.get());
    if (!output)
        return;
    qelui::utility::OS_MenuRef menu = qelui::utility::CreateOSMenu();
    // A row without an item gets the entry enabled with no look at the selection. Choosing it is
    // harmless if nothing can be interpreted, since InterpretFootage tests again and returns.
    const bool enabled = !output->GetItem() || CanInterpretFootage();
    menu->AppendItem(zereviz::config::Localize("$$$/QVT/Frontend/Menu_Item_InterpretFootages=Interpret Footage..."),
                     kInterpretFootageMenuCommand, false, enabled);
    if (qelui::ui::UI_DoContextMenu(menu, this, point) == kInterpretFootageMenuCommand)
        InterpretFootage();
}

} // namespace QVT::Frontend
