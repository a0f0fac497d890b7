/*
 * Turns a tree of exporter parameters into rows of a property list and keeps the rows in step as
 * parameters change. AddGroupParams and AddParam call each other to walk the tree, so a group's
 * row is added before those of its children. mRoot is the tree on show: lookups by ID start there,
 * and change messages do nothing while it is empty. MediaParamsView finds the root by
 * mGroupIdentifier, refills the rows on media and refresh messages and passes other messages to
 * PropertyVaultView. ParamsView supplies the root and identifier, which must be set before Build.
 */
#include "tunedeck/ParamsView.h"

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "tunedeck/GroupPropertyItem.h"
#include "tunedeck/Messages.h"
#include "tunedeck/ResultCodes.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

namespace {

using Type = Kvx::IExporterParam::ParamType;

// The children of a group, copied: adding rows may call back into code
// that changes the container.
Kvx::IExporterParamContainer::ParamList ChildrenOf(Kvx::IExporterParam* group)
{
    QDR::InterfaceRef<Kvx::IExporterParamContainer> children = group->GetChildParams();
    if (!children || children->GetParamCount() == 0)
        return {};
    return children->GetParams();
}

} // namespace

PropertyVaultView::PropertyVaultView(boost::shared_ptr<QVT::Transcoder> transcoder)
    : ParamListView(std::move(transcoder))
{
}

PropertyVaultView::~PropertyVaultView() = default;

// The callbacks are asked first, even about a hidden parameter, and can only take rows away: their
// yes still leaves the decision to IsHidden.
bool PropertyVaultView::IsListed(Kvx::IExporterParam* param)
{
    boost::shared_ptr<QVT::AbstractTuneDeckCallbacks> callbacks = mTranscoder->GetCallbacks();
    if (callbacks && !callbacks->OnListNextProperty(param->GetIdentifier(), QVT::ParamRef(param)))
        return false;
    return !param->IsHidden();
}

// Appends the children in container order. An empty group adds nothing and still answers 0; a
// parameter that is no group gets an error code, and a null one throws.
int32_t PropertyVaultView::AddGroupParams(const QVT::ParamRef& group)
{
    if (!group)
        throw QDR::NullInterfaceException();
    const int32_t type = group->GetType();
    if (type != Type::Type_group && type != Type::Type_multiGroup)
        return int32_t(QVT::kResultApplicationError);
    for (const QVT::ParamRef& child : ChildrenOf(group.Get_NoThrow()))
        AddParam(child, QVT::kNoItemID);
    return 0;
}

// An unlisted parameter answers 0 like an added one. For a group that return comes before the
// children are visited, so the whole subtree stays out.
int32_t PropertyVaultView::AddParam(const QVT::ParamRef& param, uint32_t afterID)
{
    if (!param)
        throw QDR::NullInterfaceException();
    if (!IsListed(param.Get_NoThrow()))
        return 0;
    const float right = GetViewedContentWidth();
    const int32_t type = param->GetType();
    QVT::PropertyItem* row = nullptr;
    // Only Type_group gets a group row. A Type_multiGroup parameter takes the widget branch, and
    // its children are not added below.
    if (type == Type::Type_group) {
        bool checkBox = false, checked = true;
        // Groups get a check box only when the root is a filter or post-processing group;
        // elsewhere checked keeps its default of true.
        if (mRoot && (mTranscoder->HasFilterGroup(mRoot->GetIdentifier()) ||
                      mTranscoder->HasPostProcessingGroup(mRoot->GetIdentifier()))) {
            checkBox = true;
            checked = !param->IsDisabled();
        }
        const zereviz::UTF16String identifier = param->GetIdentifier();
        // Returning here leaves out the children as well as the group's own row.
        if (identifier == u"5518") {
            Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
            if (module && module->SingleFrame())
                return 0;
        }
        if (identifier == u"GuasianBlurFilterGroup") {
            TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
            // A missing encoder is treated like one without video.
            if (!encoder || !encoder->DoesVideo())
                return 0;
        }
        QVT::GroupPropertyItem* group = nullptr;
        // Group rows announce their check box and triangle on this view's
        // own station, so only this view answers them.
        QVT::GroupPropertyItem::Create(&group, uint32_t(param->GetInstanceID()), GetContentView(),
                                       param->GetName().c_str(), {0, 0, right, 17.0f}, mOwnStation, checkBox, checkBox,
                                       checked, param);
        row = group;
    } else {
        QVT::WidgetPropertyItem* widgetRow = nullptr;
        QVT::CreateWidgetPropertyItem(&widgetRow, param.Get_NoThrow(), GetContentView(), {0, 0, right, 17.0f},
                                      mTranscoder->GetStationID(), mTranscoder);
        row = widgetRow;
    }
    if (row) {
        (void)param->GetInstanceID();
        QVT::ParamRef parent = param->GetParentParam();
        uint32_t parentID = 0;
        // The root has no row of its own, so its direct children keep parent ID 0. With root 12, a
        // child of 12 gets 0, while a child of group 15 gets 15.
        if (parent && parent->GetInstanceID() != 0 && !(mRoot && parent->GetInstanceID() == mRoot->GetInstanceID()))
            parentID = uint32_t(parent->GetInstanceID());
        AddItem(parentID, row, afterID);
    }
    // Runs after AddItem because the children name this group's ID as their parent.
    if (type == Type::Type_group)
        AddGroupParams(param);
    return 0;
}

// Searches depth first for the group that directly holds param, then looks backwards from there.
// When param is not below group, out stays untouched; when no listed sibling precedes it, out
// becomes null.
void PropertyVaultView::FindPreviousVisibleSibling(Kvx::IExporterParam* param, Kvx::IExporterParam* group,
                                                   QVT::ParamRef& out)
{
    if (!group || !param)
        return;
    const Kvx::IExporterParamContainer::ParamList children = ChildrenOf(group);
    // The list's size stands for "not found", since no valid index can equal it.
    size_t position = children.size();
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i]->GetInstanceID() == param->GetInstanceID()) {
            position = i;
            break;
        }
        FindPreviousVisibleSibling(param, children[i].Get_NoThrow(), out);
    }
    if (position == children.size())
        return;
    // The index drops before the body runs: position 2 tests 1 and then 0, and position 0 tests
    // nothing.
    for (size_t i = position; i-- > 0;) {
        if (IsListed(children[i].Get_NoThrow())) {
            out = children[i];
            return;
        }
    }
    out = nullptr;
}

// Visits the whole tree without stopping at a match, group itself included. If an ID occurred
// twice the last one would win; without a match, out keeps its value.
void PropertyVaultView::FindParamByID(uint32_t id, Kvx::IExporterParam* group, QVT::ParamRef& out)
{
    if (!group)
        throw QDR::NullInterfaceException();
    if (uint32_t(group->GetInstanceID()) == id)
        out = QVT::ParamRef(group);
    for (const QVT::ParamRef& child : ChildrenOf(group))
        FindParamByID(id, child.Get_NoThrow(), out);
}

// Only an existing widget row can ask for a rebuild; an unknown ID, a missing row or a group row
// answers false.
bool PropertyVaultView::ItemNeedsRebuild(uint32_t id)
{
    if (!mRoot)
        return false;
    QVT::ParamRef param;
    FindParamByID(id, mRoot.Get_NoThrow(), param);
    if (!param)
        return false;
    QVT::PropertyItem* found = nullptr;
    if (FindItem(id, &found) != 0)
        return false;
    QVT::PropertyItemRef hold(found, false);
    auto* row = dynamic_cast<QVT::WidgetPropertyItem*>(found);
    return row && row->NeedsRebuild();
}

void PropertyVaultView::OnPropertyChanged(uint32_t id)
{
    if (!mRoot)
        return;
    QVT::ParamRef param;
    FindParamByID(id, mRoot.Get_NoThrow(), param);
    if (!param)
        return;
    // Works from the parameter tree and not from the rows. The first listed parameter of a group
    // gives kNoItemID.
    auto previousID = [&]() {
        QVT::ParamRef previous;
        FindPreviousVisibleSibling(param.Get_NoThrow(), mRoot.Get_NoThrow(), previous);
        return previous ? uint32_t(previous->GetInstanceID()) : QVT::kNoItemID;
    };
    // A group is taken out and added anew, which runs its subtree through AddParam again.
    if (param->GetType() == Type::Type_group) {
        RemoveItem(id);
        AddParam(param, QVT::kNoItemID);
    } else {
        QVT::PropertyItem* found = nullptr;
        if (FindItem(id, &found) != 0) {
            // A parameter without a row may have just become visible; AddParam adds nothing if it
            // is still not listed.
            AddParam(param, previousID());
        } else {
            QVT::PropertyItemRef hold(found, false);
            auto* row = dynamic_cast<QVT::WidgetPropertyItem*>(found);
            if (ItemNeedsRebuild(id)) {
                const uint32_t after = previousID();
                RemoveItem(id);
                // AddParam tests the listing again, so a row whose parameter is now hidden is
                // removed and not put back.
                AddParam(param, after);
            } else if (param->IsHidden()) {
                RemoveItem(id);
            } else if (row) {
                row->Refresh(param.Get_NoThrow());
            }
        }
    }
    LayoutItems();
}

void PropertyVaultView::HandleMessage(const QDR::Message& message)
{
    if (QVT::PropertyChanged::Matches(message))
        OnPropertyChanged(static_cast<const QVT::PropertyChanged&>(message).GetParamID());
    else
        ParamListView::HandleMessage(message);
}

MediaParamsView::MediaParamsView(boost::shared_ptr<QVT::Transcoder> transcoder)
    : PropertyVaultView(std::move(transcoder))
{
}

MediaParamsView::~MediaParamsView() = default;

bool MediaParamsView::Build()
{
    // The rows are filled before the view starts to listen.
    Rebuild();
    ListenOnTranscoder();
    return true;
}

bool MediaParamsView::VaultQuery1() { return false; }
int32_t MediaParamsView::VaultQuery2() { return 0; }
bool MediaParamsView::VaultQuery3(QVT::ParamRef) { return true; }

void MediaParamsView::Rebuild()
{
    // For an inactive tab group this returns before the lookup, so mRoot keeps its earlier value.
    if (!mTranscoder->IsTabGroupActive(mGroupIdentifier))
        return;
    mRoot = mTranscoder->FindParamGroup(mGroupIdentifier);
    if (mRoot)
        AddGroupParams(mRoot);
}

void MediaParamsView::Refresh()
{
    // Rebuild only adds rows, so the old ones have to go first.
    Clear();
    Rebuild();
    LayoutItems();
}

void MediaParamsView::HandleMessage(const QDR::Message& message)
{
    if (QVT::MediaAdded::Matches(message)) {
        if (int32_t(static_cast<const QVT::MediaAdded&>(message).GetMediaKind()) == GetMediaKind()) {
            Rebuild();
            LayoutItems();
        }
    } else if (QVT::MediaRemoved::Matches(message)) {
        if (int32_t(static_cast<const QVT::MediaRemoved&>(message).GetMediaKind()) == GetMediaKind())
            Clear();
    } else if (QVT::RefreshPropertyVault::Matches(message)) {
        Refresh();
    } else {
        PropertyVaultView::HandleMessage(message);
    }
}

ParamsView::ParamsView(boost::shared_ptr<QVT::Transcoder> transcoder, QVT::ParamRef tabGroup,
                       zereviz::UTF16String groupIdentifier)
    : MediaParamsView(std::move(transcoder))
{
    mRoot = std::move(tabGroup);
    mGroupIdentifier = std::move(groupIdentifier);
}

// The result is compared with the media kind in added and removed messages. The match on the
// group's name is exact; no root or any other name gives 2.
int32_t ParamsView::GetMediaKind()
{
    if (!mRoot)
        return 2;
    const zereviz::UTF16String name = mRoot->GetName();
    if (name == u"Video")
        return 1;
    if (name == u"Audio")
        return 0;
    return 2;
}

bool ParamsView::MediaQuery1() { return true; }

zereviz::UTF16String ParamsView::MediaQuery2()
{
    return zereviz::config::Localize("$$$/QVTTuneDeck/VideoCodec=Video Codec");
}

bool ParamsView::MediaQuery3() { return true; }

} // namespace QVTUI
