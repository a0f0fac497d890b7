// The parameter container: an ordered, serialisable list of parameters
// whose groups nest further containers.
#include "BE/Serialization.h"
#include "QDR/ObjectImpl.h"
#include "writerhost/ExporterParamContainer.h"

namespace Zq {
namespace {

using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using QDR::InterfaceRef;
using zereviz::UTF16String;

// Read and Write share these keys, so a changed text would stop Read from finding what was written
// under the old one.
const BE::Key kContainedParamsVersion{"ContainedParamsVersion"};
const BE::Key kParamContainerItems{"ParamContainerItems"};
const BE::Key kParamContainerItem{"ParamContainerItem"};

// Turns a null list entry into an exception at the point of use. Callers don't release the pointer
// they get, so it is good only while the list entry still holds the parameter.
IExporterParam* Checked(const InterfaceRef<IExporterParam>& item)
{
    if (!item)
        throw QDR::NullInterfaceException();
    return item.Get_NoThrow();
}

// List order carries meaning here: AddParam derives ordinals from it and GetMultiGroup counts from
// its front. A group holds its children in a further container, so the recursive methods step from
// container to parameter to child container.
class ExporterParamContainer final : public QDR::ObjectImpl<ExporterParamContainer, IExporterParamContainer,
                                                            QDR::IWeakReferenceCapable, BE::ISerializeable> {
public:
    // Answers the private id that FromFace asks for. The pointer is cast to the interface before
    // it becomes a void pointer, and FromFace undoes the two casts in the reverse order; changing
    // one side alone would yield a wrong address.
    void* QueryOtherInterface(const QDR::IID& iid)
    {
        if (iid == kIID_ExporterParamContainer)
            return static_cast<IExporterParamContainer*>(this);
        return nullptr;
    }

    // Gets from the interface to this class, which PruneToGroups needs because the interface
    // offers no pruning. A null container, or one that doesn't answer the private id, throws.
    static ExporterParamContainer* FromFace(const InterfaceRef<IExporterParamContainer>& container)
    {
        void* out = nullptr;
        if (!container || container->QueryInterface(kIID_ExporterParamContainer, &out) != QDR::kSuccess || !out)
            throw QDR::NullInterfaceException();
        auto* self = static_cast<ExporterParamContainer*>(static_cast<IExporterParamContainer*>(out));
        // Gives back the reference the query handed out. The result is therefore borrowed, and the
        // caller must keep its own reference to the container while using it.
        self->Release();
        return self;
    }

    // Empties the list but leaves mVersion as it was.
    void Clear() override { mItems.clear(); }
    uint64_t GetParamCount() override { return mItems.size(); }
    // Hands out the live list and not a copy, so adding or removing parameters while walking it
    // invalidates the caller's iterators.
    const ParamList& GetParams() override { return mItems; }

    void FindParam(InterfaceRef<IExporterParam>& out, const UTF16String& identifier, bool recursive) override
    {
        out = Find(identifier, recursive);
    }

    // Identifiers are not compared here, so keeping them unique is up to the caller. A parameter
    // without the private interface throws before the list changes.
    void AddParam(InterfaceRef<IExporterParam> param) override
    {
        auto placed = QDR::QueryInterfaceRef<IExporterParamPrivate>(param);
        if (!placed)
            throw QDR::NullInterfaceException();
        // The size before the insertion is the index the parameter is about to get: the first one
        // gets ordinal 0, the third gets 2.
        placed->SetOrdinalValue(uint32_t(mItems.size()));
        mItems.push_back(std::move(param));
    }

    // Removes the first match on this level and does not look inside groups. An unknown identifier
    // changes nothing.
    void RemoveParam(const UTF16String& identifier) override
    {
        for (auto it = mItems.begin(); it != mItems.end(); ++it) {
            if (Checked(*it)->GetIdentifier() == identifier) {
                // The erase invalidates the loop's iterator, so the method has to return at once.
                mItems.erase(it);
                return;
            }
        }
    }

    int32_t Clone(InterfaceRef<IExporterParamContainer>& out, InterfaceRef<IExporterParam> parent) override
    {
        InterfaceRef<IExporterParamContainer> copy(static_cast<IExporterParamContainer*>(new ExporterParamContainer));
        copy->SetContainedParamsVersion(mVersion);
        // A copy of the list: a parameter's clone adds to the new container only.
        const ParamList items = mItems;
        for (const auto& item : items) {
            InterfaceRef<IExporterParam> clone;
            // The new container is passed along because the parameter's clone adds itself there;
            // pushing the returned clone here as well would enter it twice.
            Checked(item)->Clone(clone, parent, copy);
        }
        // Set last, so an exception from one of the clones leaves the caller's reference
        // untouched.
        out = copy;
        return 0;
    }

    void SetContainedParamsVersion(uint32_t version) override { mVersion = version; }
    uint32_t GetContainedParamsVersion() override { return mVersion; }

    // Finds multi-groups only at the front of the list, since the first entry of another type ends
    // the search. With multi-groups A and B followed by a group C, index 1 gives B and index 2
    // gives null. A negative index matches nothing.
    void GetMultiGroup(InterfaceRef<IExporterParam>& out, int32_t index) override
    {
        out = nullptr;
        int32_t position = 0;
        for (const auto& item : mItems) {
            if (Checked(item)->GetType() != IExporterParam::Type_multiGroup)
                return;
            if (position++ == index) {
                out = item;
                return;
            }
        }
    }

    void GetSelfReference(InterfaceRef<IExporterParamContainer>& out) override
    {
        out = InterfaceRef<IExporterParamContainer>(this);
    }

    // ---- BE::ISerializeable ----
    QDR::Result Read(uint32_t /*version*/, BE::DataReader& reader) override
    {
        // Reading replaces the content, so a container that was already filled does not keep its
        // old entries beside the new ones.
        Clear();
        // Seeded with the current version, which therefore stays in force if the reader leaves the
        // wrapper untouched.
        BE::SerializeableValue<uint32_t> version(mVersion);
        reader.ReadValue(kContainedParamsVersion, version);
        mVersion = version.GetValue();
        // A list item that is not a parameter is skipped: a null entry would
        // make every later operation on the container fail.
        reader.ReadItems(kParamContainerItems, [this](const InterfaceRef<QDR::QDRUnknown>& object) {
            // Bypasses AddParam, so the entries keep whatever ordinals the parameter objects
            // already have.
            if (auto param = QDR::QueryInterfaceRef<IExporterParam>(object))
                mItems.push_back(std::move(param));
        });
        // Write stores no parent links, so they are rebuilt once the list is complete. The pass
        // reaches one level down: children get their parent here, while the entries of this list
        // get none.
        for (const auto& item : mItems) {
            if (!Checked(item)->HasChildParams())
                continue;
            InterfaceRef<IExporterParamContainer> children = item->GetChildParams();
            if (!children)
                throw QDR::NullInterfaceException();
            // The child container takes over this container's version, whatever it held before.
            children->SetContainedParamsVersion(mVersion);
            for (const auto& child : children->GetParams()) {
                auto placed = QDR::QueryInterfaceRef<IExporterParamPrivate>(child);
                if (!placed)
                    throw QDR::NullInterfaceException();
                placed->SetParentParam(item);
            }
        }
        return QDR::kSuccess;
    }

    QDR::Result Write(BE::DataWriter& writer) override
    {
        writer.WriteValue(kContainedParamsVersion, BE::SerializeableValue<uint32_t>(mVersion));
        // An empty list writes no items entry at all, just the version.
        if (!mItems.empty()) {
            // Checks the whole list first, so a null entry throws before the first item is
            // written.
            for (const auto& item : mItems)
                Checked(item);
            writer.WriteItems(kParamContainerItems, BE::DataWriter::ItemsOf(mItems, kParamContainerItem));
        }
        return QDR::kSuccess;
    }

    // Belongs to the class and is fixed, unlike mVersion, which SetContainedParamsVersion can
    // change and which is stored as a value of its own.
    uint32_t GetVersion() override { return 1; }
    QDR::CLSID GetClassID() override { return Kvx::kExporterParamContainerClassID; }
    QDR::ImmutableString GetClassName() override { return QDR::ImmutableString("ExporterParamContainer"); }

    // Keeps plain groups at each level and drops the rest, multi-groups with their whole content
    // included. A list of group A holding x and group B, then multi-group M, then y, ends as A
    // holding B. The order of what remains is unchanged.
    void PruneToGroups()
    {
        for (auto it = mItems.begin(); it != mItems.end();) {
            if (Checked(*it)->GetType() == IExporterParam::Type_group) {
                FromFace((*it)->GetChildParams())->PruneToGroups();
                ++it;
            } else {
                // The erase returns the next position, so the iterator advances by hand only when
                // an entry is kept.
                it = mItems.erase(it);
            }
        }
    }

private:
    // Searches depth first: an entry, then its descendants, then the next entry. For a group A
    // containing "gain" followed by a second "gain" on this level, a recursive search returns the
    // one inside A and a flat search the second. No match gives an empty reference.
    InterfaceRef<IExporterParam> Find(const UTF16String& identifier, bool recursive)
    {
        for (const auto& item : mItems) {
            IExporterParam* p = Checked(item);
            if (p->GetIdentifier() == identifier)
                return item;
            if (recursive && p->HasChildParams()) {
                InterfaceRef<IExporterParam> found;
                // Uses the interface and not Find, so the nested container need not be of this
                // class.
                p->GetChildParams()->FindParam(found, identifier, true);
                if (found)
                    return found;
            }
        }
        return {};
    }

    ParamList mItems;
    // Carried over by Clone and pushed down to child containers by Read.
    uint32_t mVersion = 1;
};

} // namespace

InterfaceRef<IExporterParamContainer> CreateExporterParamContainer()
{
    return InterfaceRef<IExporterParamContainer>(static_cast<IExporterParamContainer*>(new ExporterParamContainer));
}

// Works on the given container itself; a caller that still needs the full tree has to clone it
// first.
void PruneExporterParamContainerToGroups(const InterfaceRef<IExporterParamContainer>& container)
{
    ExporterParamContainer::FromFace(container)->PruneToGroups();
}

namespace detail {
void CreateContainerInstance(InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(CreateExporterParamContainer());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}
} // namespace detail

} // namespace Zq
