/*
 * Shows the shared memory settings pane inside the application's own page layout, or a details
 * pane alone when asked for. The constructor builds the pane first, lets the layout builder put it
 * in its placeholder, then resizes the surrounding box to fit. Accept saves only if the pane's
 * value differs from the one noted at opening.
 */
#include <cmath>

#include "FrontendConstants.h"
#include "Kvx/Interfaces.h"
#include "NamedControls.h"
#include "PreferencePages.h"
#include "QDR/Exceptions.h"
#include "hotlinkui/MemoryPanes.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/TextMetrics.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend {

namespace {

::paintrig::Ref<::paintrig::Supplier> SupplierOf(qelui::ui::UI_Node* node)
{
    // The node keeps its own reference to the supplier. Retain adds one for the returned Ref,
    // which Adopt takes over without counting again; without it the Ref would release a reference
    // it never had. No node, or a node without a supplier, gets a new one.
    if (node)
        if (::paintrig::Supplier* supplier = node->UI_GetDrawSupplier()) {
            supplier->Retain();
            return ::paintrig::Ref<::paintrig::Supplier>::Adopt(supplier);
        }
    return qelui::paintrig::NewOSSupplier();
}

memorybalancer::MemoryBalancerPtr Balancer()
{
    QDR::InterfaceRef<Kvx::IMediaManager> manager = Kvx::GetMediaManager();
    if (!manager)
        throw QDR::NullInterfaceException();
    return manager->GetMemoryBalancer();
}

} // namespace

MemoryPreferencePage::MemoryPreferencePage(qelui::ui::UI_Dialog* dialog, uint32_t pageID, zereviz::UTF16String title,
                                           bool details)
    : UI_PageBase(pageID, std::move(title)), mDialog(dialog)
{
    // In details mode mPane stays empty, which is how Accept knows there is nothing to save.
    if (details) {
        mRoot = qelui::ui::UI_NodeRef(new hotlinkui::SharedMemoryDetailsPane(mDialog, Balancer()));
        return;
    }
    std::vector<uint8_t> bytes;
    if (!GetModuleResourceManager() || !GetModuleResourceManager()->GetBinary("xml", "MemoryPage", bytes))
        throw qelui::ui::LayoutError("the layout MemoryPage is missing");
    const std::string layout(bytes.begin(), bytes.end());

    qelui::ui::NodeRef<hotlinkui::SharedMemoryPrefPane> pane(new hotlinkui::SharedMemoryPrefPane(mDialog, Balancer()));
    mValueAtOpen = pane->mValue;
    mPane = qelui::ui::UI_NodeRef(pane.get());
    // The size is taken before BuildArchive, which gives the pane the placeholder's rectangle.
    const qelui::ui::Rect natural = pane->UI_GetLocalRectF(true);

    qelui::ui::UI_NodeBuilder builder(
        SupplierOf(mDialog), [pane](const std::string& className, const qelui::ui::LayoutElement&) {
            // The layout's SharedPrefPane element receives the pane built above; every other class
            // name gets an empty reference.
            return className == "SharedPrefPane" ? qelui::ui::UI_NodeRef(pane.get()) : qelui::ui::UI_NodeRef();
        });
    mRoot = builder.BuildArchive(layout);
    const auto& named = builder.GetNamedNodes();

    // The box takes the pane's own size in place of the placeholder's.
    const qelui::ui::Rect placed = pane->UI_GetLocalRectF(true);
    auto box = RequireNamed<qelui::controls::UI_OutlineBox>(named, "MemoryOutlineBox");
    qelui::ui::Rect frame = box->UI_GetLocalRectF(true);
    // The box changes by the difference between the two sizes. A pane of 300 by 120 in a
    // placeholder of 280 by 100 makes it 20 wider and 20 higher.
    frame.width += natural.width - placed.width;
    frame.height += natural.height - placed.height;
    box->UI_SetLocalRectF(frame);
    pane->UI_SetLocalRectF({placed.left, placed.top, natural.width, natural.height});

    // The title sits on the box's top edge, which stays open behind it.
    auto heading = RequireNamed<qelui::controls::UI_StaticText>(named, "MemoryTitle");
    const float measured = qelui::ui::MeasureText(heading->GetValue(), qelui::ui::GetFontSize(0)).width;
    qelui::ui::Rect titleFrame = heading->UI_GetLocalRectF(true);
    titleFrame.width = measured;
    heading->UI_SetLocalRectF(titleFrame);
    // The opening is given relative to the box: a title at 20 over a box at 10 starts it at 7.
    box->SetLocalClipRect({titleFrame.left - frame.left - 3, 0, std::ceil(measured) + 3, 5});
}

MemoryPreferencePage::~MemoryPreferencePage()
{
    mPane = {};
    mRoot = {};
}

void MemoryPreferencePage::Accept()
{
    if (!mPane)
        return;
    // mPane is only ever set to a SharedMemoryPrefPane, so the cast result is used unchecked.
    auto pane = qelui::ui::NodeCast<hotlinkui::SharedMemoryPrefPane>(mPane);
    if (pane->mValue != mValueAtOpen)
        pane->Save();
}

} // namespace QVT::Frontend
