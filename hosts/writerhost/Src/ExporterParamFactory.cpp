// The two process-wide factories of the parameter tree: empty containers,
// and parameters, groups and multi-groups linked into the tree.
#include "QDR/ClassFactory.h"
#include "QDR/StaticSingleton.h"
#include "qelcore/Error.h"
#include "writerhost/ExporterParamContainer.h"

namespace Zq {
namespace {

using Kvx::IExporterParam;
using Kvx::IExporterParamContainer;
using QDR::InterfaceRef;
using zereviz::UTF16String;

// Holds no data of its own. Reference counting goes to the StaticSingleton, so releasing a
// reference does not delete the object through this class.
class ContainerFactory final : public Kvx::IExporterParamContainerFactory {
public:
    using Face = Kvx::IExporterParamContainerFactory;
    using Singleton = QDR::StaticSingleton<ContainerFactory>;

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        // Answers two ids, its own interface and the base one, both with the same pointer. Other
        // ids set the output to null.
        if (iid == Face::kIID || iid == QDR::QDRUnknown::kIID) {
            // The caller receives a counted reference and has to release it.
            AddRef();
            *out = static_cast<Face*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }

    void CreateContainer(InterfaceRef<IExporterParamContainer>& out) override { out = CreateExporterParamContainer(); }
    void GetSelfReference(InterfaceRef<Face>& out) override { out = InterfaceRef<Face>(this); }
};

void ContractFactory(bool ok, const char* condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, "ExporterParamFactory", line);
}

// Asks the public factory for an empty container, so groups get theirs the same way as outside
// callers. Each call makes a new one, since two groups sharing a container would share their
// children.
InterfaceRef<IExporterParamContainer> NewChildContainer()
{
    InterfaceRef<IExporterParamContainer> children;
    auto factory = GetExporterParamContainerFactory();
    if (!factory)
        throw QDR::NullInterfaceException();
    factory->CreateContainer(children);
    return children;
}

// Builds the tree's links, which run both ways: a parameter knows its parent, and the parent's
// child container lists the parameter. Plain parameters come from CreateParam. Groups come from
// the two find-or-create methods, which also give them a child container.
class ParamFactory final : public Kvx::IExporterParamFactory {
public:
    using Face = Kvx::IExporterParamFactory;
    using Singleton = QDR::StaticSingleton<ParamFactory>;

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == Face::kIID || iid == QDR::QDRUnknown::kIID) {
            AddRef();
            *out = static_cast<Face*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }

    void CreateParam(InterfaceRef<IExporterParam>& out, uint32_t inType,
                     InterfaceRef<IExporterParam> inParentContainerParam) override
    {
        ContractFactory(bool(inParentContainerParam), "inParentContainerParam != NULL", 59);
        // Groups are refused here because this path attaches no child container, and a later
        // insertion below such a group would find nowhere to put the parameter.
        ContractFactory(inType != IExporterParam::Type_group, "inType != Kvx::IExporterParam::Type_group", 60);
        ContractFactory(inType != IExporterParam::Type_multiGroup, "inType != Kvx::IExporterParam::Type_multiGroup",
                        61);
        // Cleared first, so a type for which no parameter can be created leaves the caller with
        // null and the tree unchanged.
        out = nullptr;
        InterfaceRef<IExporterParam> param = CreateExporterParamOfType(int32_t(inType));
        if (!param)
            return;
        auto placed = QDR::QueryInterfaceRef<IExporterParamPrivate>(param);
        if (!placed)
            throw QDR::NullInterfaceException();
        placed->SetParentParam(inParentContainerParam);
        // Fetched and checked before the insertion, so a parent without a child container throws
        // while the tree is still as it was.
        InterfaceRef<IExporterParamContainer> children = inParentContainerParam->GetChildParams();
        if (!children)
            throw QDR::NullInterfaceException();
        // The container's AddParam also assigns the ordinal. No identifier is set on this path;
        // that is left to the caller.
        children->AddParam(param);
        out = param;
    }

    // Calling it again with the same parent and identifier returns the existing entry and adds
    // nothing. Only the parent's direct children are searched, so the same identifier may occur
    // again deeper in the tree.
    void FindOrCreateGroup(InterfaceRef<IExporterParam>& out, InterfaceRef<IExporterParam> inParentContainerParam,
                           UTF16String identifier) override
    {
        ContractFactory(bool(inParentContainerParam), "inParentContainerParam != NULL", 79);
        // Tested again after the contract check, so the dereference below does not depend on that
        // check ending the call.
        if (!inParentContainerParam)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParamContainer> place = inParentContainerParam->GetChildParams();
        // A parent without a child container skips the search here; the insertion step further
        // down then throws.
        if (place) {
            InterfaceRef<IExporterParam> found;
            place->FindParam(found, identifier, false);
            if (found) {
                out = found;
                return;
            }
        }
        InterfaceRef<IExporterParam> group = CreateExporterParamOfType(IExporterParam::Type_group);
        auto placed = QDR::QueryInterfaceRef<IExporterParamPrivate>(group);
        if (!placed)
            throw QDR::NullInterfaceException();
        placed->SetParentParam(inParentContainerParam);
        // Attached before the group is listed, so code that finds the group in the tree can add
        // children to it at once.
        placed->SetChildParams(NewChildContainer());
        auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(group);
        if (!editor)
            throw QDR::NullInterfaceException();
        // Named before it is inserted, because FindParam compares identifiers and a later call
        // must find this group instead of creating a second one.
        editor->SetIdentifier(identifier);
        // At this point the new group is held by local references alone, so throwing discards it
        // and leaves the tree as it was.
        if (!place)
            throw QDR::NullInterfaceException();
        place->AddParam(group);
        out = group;
    }

    // Takes a container where FindOrCreateGroup takes a parent parameter, so no parent link is
    // set. GetMultiGroup stops at the first entry of another type, so multi-groups have to be
    // added before other parameters if it is to reach them.
    void FindOrCreateMultiGroup(InterfaceRef<IExporterParam>& out,
                                InterfaceRef<IExporterParamContainer> inParentContainer,
                                UTF16String identifier) override
    {
        ContractFactory(bool(inParentContainer), "inParentContainer != NULL", 110);
        if (!inParentContainer)
            throw QDR::NullInterfaceException();
        InterfaceRef<IExporterParam> found;
        // Matches by identifier on this level; groups below are not searched.
        inParentContainer->FindParam(found, identifier, false);
        if (found) {
            out = found;
            return;
        }
        InterfaceRef<IExporterParam> group = CreateExporterParamOfType(IExporterParam::Type_multiGroup);
        auto placed = QDR::QueryInterfaceRef<IExporterParamPrivate>(group);
        if (!placed)
            throw QDR::NullInterfaceException();
        // As with plain groups, the child container is in place before the multi-group joins the
        // list.
        placed->SetChildParams(NewChildContainer());
        inParentContainer->AddParam(group);
        auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(group);
        if (!editor)
            throw QDR::NullInterfaceException();
        editor->SetIdentifier(identifier);
        out = group;
    }

    void GetSelfReference(InterfaceRef<Face>& out) override { out = InterfaceRef<Face>(this); }
};

} // namespace

// The template argument selects the interface the reference is typed as, the same one
// QueryInterface answers for.
InterfaceRef<Kvx::IExporterParamContainerFactory> GetExporterParamContainerFactory()
{
    return ContainerFactory::Singleton::Get<Kvx::IExporterParamContainerFactory>();
}

InterfaceRef<Kvx::IExporterParamFactory> GetExporterParamFactory()
{
    return ParamFactory::Singleton::Get<Kvx::IExporterParamFactory>();
}

namespace detail {
// Gives the shared factory under the base interface. Nothing is created per call, unlike
// CreateContainerInstance, which makes a new container each time.
void CreateContainerFactoryInstance(InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(GetExporterParamContainerFactory());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}
void CreateParamFactoryInstance(InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::QueryInterfaceRef<QDR::QDRUnknown>(GetExporterParamFactory());
    if (!out)
        throw QDR::InterfaceNotFoundException();
}
} // namespace detail

} // namespace Zq
