// Changed-parameter entries and the function that records a change with
// the chain of groups above it.
#include "QDR/ObjectImpl.h"
#include "plugloader/CallbackInstanceID.h"
#include "writerhost/ChangedParam.h"

namespace Zq {
namespace {

using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using QDR::InterfaceRef;
using zereviz::UTF16String;

// An entry keeps its children as counted references but its parent only as an instance ID, so
// parent and child do not hold references to each other. The ID is made at the first GetInstanceID
// call, which SetParent triggers on the parent it is given.
class ChangedParam final : public QDR::ObjectImpl<ChangedParam, IChangedParam, QDR::IWeakReferenceCapable> {
public:
    ~ChangedParam() override
    {
        // Zero means no ID was ever requested, so there is no registration to take back.
        if (mInstanceID != 0)
            RemoveIDFromInstanceIDMap(mInstanceID);
    }

    void* QueryOtherInterface(const QDR::IID& iid)
    {
        return iid == kIID_ChangedParam ? static_cast<IChangedParam*>(this) : nullptr;
    }

    void SetParam(InterfaceRef<IExporterParam> param, bool groupChange) override
    {
        // A null parameter is accepted only with groupChange false; the entry then has no
        // parameter, and FindEntry throws when it meets it.
        if (groupChange && !param)
            throw QDR::NullInterfaceException();
        mParam = std::move(param);
        const int32_t type = mParam ? mParam->GetType() : 0;
        // The flag survives only on a group or multi-group. Asking for a group change on any other
        // type quietly stores false.
        mGroupChange = groupChange && (type == IExporterParam::Type_group || type == IExporterParam::Type_multiGroup);
    }
    void GetParam(InterfaceRef<IExporterParam>& out) override { out = mParam; }
    List& GetChildren() override { return mChildren; }
    void GetParent(InterfaceRef<IChangedParam>& out) override
    {
        // The ID is resolved afresh on each call. A top-level entry has ID 0 and yields null.
        out = mParentID ? QDR::QueryInterfaceRef<IChangedParam>(GetRefFromCallbackInstanceID(mParentID)) : nullptr;
    }
    void SetParent(InterfaceRef<IChangedParam> parent) override
    {
        if (!parent)
            throw QDR::NullInterfaceException();
        mParentID = parent->GetInstanceID();
    }
    int32_t GetInstanceID() override
    {
        if (mInstanceID == 0)
            mInstanceID = CreateUniqueCallbackInstanceID(InterfaceRef<QDR::QDRUnknown>(PrimaryUnknown()));
        // The caller's reference keeps this alive past the temporary's release.
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyser cannot follow
        return mInstanceID;
    }
    bool IsGroupChange() override { return mGroupChange; }
    void GetSelfReference(InterfaceRef<IChangedParam>& out) override { out = InterfaceRef<IChangedParam>(this); }

private:
    InterfaceRef<IExporterParam> mParam;
    List mChildren;
    int32_t mParentID = 0;
    int32_t mInstanceID = 0;
    bool mGroupChange = false;
};

InterfaceRef<IChangedParam> NewEntry()
{
    return InterfaceRef<IChangedParam>(static_cast<IChangedParam*>(new ChangedParam));
}

// Depth-first, pre-order: an entry before its children, the children of an
// earlier entry before any later entry.
InterfaceRef<IChangedParam> FindEntry(const ChangedParamList& entries, const UTF16String& identifier)
{
    for (const auto& entry : entries) {
        if (!entry)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParam> param;
        entry->GetParam(param);
        if (!param)
            throw QDR::NullInterfaceException();
        if (param->GetIdentifier() == identifier)
            return entry;
        if (!entry->GetChildren().empty()) {
            // An empty answer from one subtree does not end the search; the loop goes on to the
            // next sibling.
            if (auto found = FindEntry(entry->GetChildren(), identifier))
                return found;
        }
    }
    return {};
}

// Climbs from the parameter until an ancestor is already in the record, then adds the missing
// entries from the top down as the calls return. With G recorded and P inside A inside G, the call
// for P recurses for A, which finds G and hangs A under it; P then goes under A. If no ancestor is
// recorded, the climb ends in an exception at the parameter that has no parent.
InterfaceRef<IChangedParam> RecordWithChain(ChangedParamList& record, const InterfaceRef<IExporterParam>& param,
                                            bool groupChange)
{
    if (!param)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> parentParam = param->GetParentParam();
    if (!parentParam)
        throw QDR::NullInterfaceException();
    InterfaceRef<IChangedParam> parentEntry = FindEntry(record, parentParam->GetIdentifier());
    // Groups added only to complete the chain are not themselves changed, hence false.
    if (!parentEntry)
        parentEntry = RecordWithChain(record, parentParam, false);
    InterfaceRef<IChangedParam> entry = NewEntry();
    entry->SetParam(param, groupChange);
    entry->SetParent(parentEntry);
    parentEntry->GetChildren().push_back(entry);
    return entry;
}

} // namespace

namespace ChangedParamUtils {

// An empty paramIdentifier means the whole group changed. A parameter already recorded under the
// group is not counted again, while each whole-group call that finds its group raises the count.
void AddChangedParamToList(ChangedParamList& record, const InterfaceRef<IExporterParamContainer>& container,
                           const InterfaceRef<IExporterParam>& /*param*/, const UTF16String& groupIdentifier,
                           const UTF16String& paramIdentifier, bool groupChange, int& changeCount)
{
    const bool wholeGroup = paramIdentifier.empty();
    InterfaceRef<IChangedParam> groupEntry = FindEntry(record, groupIdentifier);
    if (!groupEntry) {
        if (!container)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParam> group;
        container->FindParam(group, groupIdentifier, false);
        // An unknown group is not an error: nothing is recorded and the count stays as it was.
        if (!group)
            return;
        groupEntry = NewEntry();
        groupEntry->SetParam(group, wholeGroup);
        record.push_back(groupEntry);
    }
    if (wholeGroup) {
        ++changeCount;
        return;
    }
    if (FindEntry(groupEntry->GetChildren(), paramIdentifier))
        return;
    if (!container)
        throw QDR::NullInterfaceException();
    InterfaceRef<IExporterParam> changed;
    container->FindParam(changed, paramIdentifier, true);
    RecordWithChain(record, changed, groupChange);
    // Counted last, so an exception while recording leaves the count unchanged.
    ++changeCount;
}

} // namespace ChangedParamUtils
} // namespace Zq
