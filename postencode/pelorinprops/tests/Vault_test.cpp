// The vault and the modified-property list, and the references they hold.
#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

// An empty vault answers every lookup with its own code.
TEST(PelorinVault, EmptyVault)
{
    // The heap-allocated vault starts with one reference owned by the test; the null argument
    // means it has no services manager.
    auto* vault = new CVPropertyVault(nullptr);
    // Starts at a non-zero value so that the check for 0 proves the call wrote the count.
    VUInt32 count = 9;
    ASSERT_EQ(vault->GetPropertyInfoCount(&count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(vault->GetPropertyInfoCount(nullptr), kVInvalidArgument);
    // A deliberately non-null starting value: finding null later shows that a failed lookup clears
    // the output pointer instead of leaving it untouched.
    IVProperty* out = reinterpret_cast<IVProperty*>(vault);
    EXPECT_EQ(vault->GetPropertyInfoByIndex(0, &out), kVInvalidArgument);
    EXPECT_EQ(vault->GetPropertyInfoByID(5, &out), kVAPIFailure);
    EXPECT_EQ(out, nullptr);
    // Set again, because the earlier lookups have already nulled it and the name lookup has to be
    // seen clearing it by itself.
    out = reinterpret_cast<IVProperty*>(vault);
    EXPECT_EQ(vault->GetPropertyInfoByName(u"x", &out), kVInvalidArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(vault->RemovePropertyByIndex(0), kVInvalidArgumentIndex);
    // Removing an ID that is not present counts as success, whereas removing by a bad index is an
    // error.
    EXPECT_EQ(vault->RemovePropertyByID(5), 0u);
    EXPECT_EQ((*vault)[0], nullptr);
    EXPECT_EQ(vault->AddProperty(nullptr), kVInvalidArgument);
    EXPECT_EQ(vault->InsertProperty(0, nullptr), kVInvalidArgument);
    VUnicode version[] = u"v1";
    vault->SetVersion(version);
    // A null version is accepted after a real one and empties it: GetVersion with a null buffer
    // then overwrites the 7 in n with length 0.
    vault->SetVersion(nullptr);
    VUInt32 n = 7;
    vault->GetVersion(nullptr, &n);
    EXPECT_EQ(n, 0u);
    void* face = nullptr;
    EXPECT_EQ(vault->QueryInterface(IID_IVUnknown, &face), 0u);
    EXPECT_EQ(vault->QueryInterface(IID_IVProperty, &face), kVNoInterface);
    // One reference remains, so the successful QueryInterface added exactly one and the refused
    // one added none. The next Release drops the last.
    EXPECT_EQ(vault->Release(), 1u);
    vault->Release();
}

// Order, first match wins, insertion positions, lookups by name and with
// index, removal.
TEST(PelorinVault, OrderAndLookups)
{
    // Alpha and Gamma share ID 1 on purpose, so that lookups and removal by ID have a duplicate to
    // choose between. These objects live on the stack with a starting count of 1.
    CountingProperty a(1, u"Alpha"), b(2, u"Beta"), c(1, u"Gamma"), d(4, u"Delta");
    auto* vault = new CVPropertyVault(nullptr);
    vault->AddProperty(&a);
    vault->AddProperty(&b);
    vault->AddProperty(&c);

    IVProperty* out = nullptr;
    ASSERT_EQ(vault->GetPropertyInfoByID(1, &out), 0u);
    EXPECT_EQ(out, &a);
    out->Release();
    VUInt32 index = 99;
    ASSERT_EQ(vault->GetPropertyInfoByIDWithIndex(2, &out, &index), 0u);
    EXPECT_EQ(out, &b);
    EXPECT_EQ(index, 1u);
    out->Release();
    // The index output is optional; passing null still returns the property.
    ASSERT_EQ(vault->GetPropertyInfoByIDWithIndex(1, &out, nullptr), 0u);
    EXPECT_EQ(out, &a);
    out->Release();
    EXPECT_EQ(vault->GetPropertyInfoByIDWithIndex(9, &out, &index), kVAPIFailure);
    // A failed search leaves the number of properties in the index. It held 1 from the earlier
    // lookup, so the 3 was written by this call.
    EXPECT_EQ(index, 3u);
    ASSERT_EQ(vault->GetPropertyInfoByName(u"Gamma", &out), 0u);
    EXPECT_EQ(out, &c);
    out->Release();
    // Names are compared case-sensitively, so the lower-case spelling misses.
    EXPECT_EQ(vault->GetPropertyInfoByName(u"gamma", &out), kVInvalidArgument);

    vault->InsertProperty(0, &d);
    // An index beyond the end appends instead of failing: with four properties stored, 99 puts
    // Delta at position 4.
    vault->InsertProperty(99, &d);
    const IVProperty* order[] = {&d, &a, &b, &c, &d};
    for (VUInt32 i = 0; i < 5; ++i)
        EXPECT_EQ((*vault)[i], order[i]) << i;
    // The test's own reference plus one for each of the two slots, since the vault does not merge
    // duplicates.
    EXPECT_EQ(d.refs, 3u);

    // Only the first property with the ID goes.
    EXPECT_EQ(vault->RemovePropertyByID(1), 0u);
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(c.refs, 2u);
    // The order is now Delta, Beta, Gamma, Delta, so the second holder of ID 1 is found at index
    // 2.
    ASSERT_EQ(vault->GetPropertyInfoByIDWithIndex(1, &out, &index), 0u);
    EXPECT_EQ(out, &c);
    EXPECT_EQ(index, 2u);
    out->Release();
    EXPECT_EQ(vault->RemovePropertyByIndex(0), 0u);
    // Only the slot at the front gives up its reference; the copy of Delta at the end keeps its
    // own.
    EXPECT_EQ(d.refs, 2u);
    vault->Release();
    for (CountingProperty* p : {&a, &b, &c, &d})
        EXPECT_EQ(p->refs, 1u) << p->id;
}

// A property whose ID getter writes nothing matches only 0xFFFFFFFF.
TEST(PelorinVault, SilentIdMatchesOnlyAllOnes)
{
    CountingProperty silent(3, u"S");
    silent.writesID = false;
    auto* vault = new CVPropertyVault(nullptr);
    vault->AddProperty(&silent);
    // Neither 0 nor the real ID 3 may match, which shows that the unwritten ID is taken neither as
    // zero nor from the property's own field.
    vault->RemovePropertyByID(0);
    vault->RemovePropertyByID(3);
    VUInt32 count = 0;
    vault->GetPropertyInfoCount(&count);
    EXPECT_EQ(count, 1u);
    vault->RemovePropertyByID(0xFFFFFFFF);
    vault->GetPropertyInfoCount(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(silent.refs, 1u);
    vault->Release();
}

// Every property handed out by the vault or the list carries one more
// reference; destroying vault, list, mediator and typed properties
// releases each reference once.
TEST(PelorinReferences, HandedOutAndReleasedOnce)
{
    CountingServices services;
    CountingProperty a(1, u"A"), b(2, u"B");
    {
        auto* vault = new CVPropertyVault(&services);
        vault->AddProperty(&a);
        vault->AddProperty(&b);
        vault->AddProperty(&a);
        // One reference from the test and one each for slots 0 and 2.
        EXPECT_EQ(a.refs, 3u);
        IVProperty* out = nullptr;
        for (int i = 0; i < 3; ++i) {
            // Slot 1 holds b and the other two hold a, so the baseline must come from the matching
            // object.
            VUInt32 before = (i == 1 ? b.refs : a.refs);
            ASSERT_EQ(vault->GetPropertyInfoByIndex(i, &out), 0u);
            EXPECT_EQ(static_cast<CountingProperty*>(out)->refs, before + 1);
            out->Release();
        }
        vault->GetPropertyInfoByID(2, &out);
        EXPECT_EQ(b.refs, 3u);
        out->Release();
        vault->GetPropertyInfoByName(u"B", &out);
        EXPECT_EQ(b.refs, 3u);
        out->Release();
        // The subscript operator lends the pointer without adding a reference: b stays at 2, and
        // the caller must not release what it gets.
        EXPECT_EQ((*vault)[1], &b);
        EXPECT_EQ(b.refs, 2u);
        EXPECT_EQ(services.refs, 2u);
        // Resetting releases the contents but leaves the vault usable, as the AddProperty that
        // follows shows.
        vault->ResetPropertyVault();
        EXPECT_EQ(a.refs, 1u);
        vault->AddProperty(&a);
        vault->Release();
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(services.refs, 1u);
    }
    {
        auto* list = new CVModifiedPropIterator();
        list->AddToList(&a, &b, 1);
        list->AddToList(&a, nullptr, 2);
        // This entry goes to the table, not the sequence, and names b twice, so it takes two
        // references on the same object.
        list->AddToListWithIndex(0, &b, &b, 3);
        EXPECT_EQ(a.refs, 3u);
        // b is held by the test, by the first pair and twice by the indexed entry: 1 + 1 + 2.
        EXPECT_EQ(b.refs, 4u);
        IVProperty* first = nullptr;
        IVProperty* second = nullptr;
        VUInt32 value = 0;
        ASSERT_EQ(list->GetFirstModifiedProperty(&first, &second, &value), 0u);
        EXPECT_EQ(a.refs, 4u);
        EXPECT_EQ(b.refs, 5u);
        first->Release();
        second->Release();
        ASSERT_EQ(list->GetNextModifiedProperty(&first, &second, &value), 0u);
        // The entry was added without a second property, so null comes back and only the first
        // needs releasing.
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(a.refs, 4u);
        first->Release();
        // Position 0 of the table is the b/b pair, not the a/b pair that leads the sequence; b
        // therefore rises by two, from 4 to 6.
        ASSERT_EQ(list->GetNtheProperty(0, &first, &second, &value), 0u);
        EXPECT_EQ(b.refs, 6u);
        first->Release();
        second->Release();
        delete list;
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 1u);
    }
    {
        auto* mediator = new CVPropertyMediator(&services);
        mediator->RegisterProperty(&a);
        mediator->RegisterProperty(&b);
        EXPECT_EQ(a.refs, 2u);
        EXPECT_EQ(services.refs, 2u);
        // A destroyed mediator releases what is still registered.
        mediator->Release();
        EXPECT_EQ(a.refs, 1u);
        EXPECT_EQ(b.refs, 1u);
        EXPECT_EQ(services.refs, 1u);
    }
    {
        // This mediator gets no services manager, so it adds nothing to the services count checked
        // below.
        auto* mediator = new CVPropertyMediator(nullptr);
        IVProperty* typed[] = {
            new CVBoolProperty("B", "", 0, 1, 0, 1, &services, mediator),
            new CVLongProperty("L", "", 0, 2, kVDataUInt32, 0, 1, 0, 0, &services, mediator),
            new CVGroupProperty("G", "", 0, 3, 1, 1, &services, mediator),
            new CVCmdButtonProperty("C", "", 0, 4, kVDataUInt32, &services, mediator),
        };
        IVProperty* clones[4] = {};
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(typed[i]->CloneProperty(&clones[i]), 0u);
        // Each property, its inner property and its advanced object hold
        // the services manager; each inner property holds the mediator.
        EXPECT_EQ(services.refs, 1u + 8 * 3);
        for (int i = 0; i < 4; ++i) {
            typed[i]->Release();
            clones[i]->Release();
        }
        EXPECT_EQ(services.refs, 1u);
        // A result of 0 means that the properties and clones gave back every mediator reference
        // and this was the last.
        EXPECT_EQ(mediator->Release(), 0u);
    }
}

// The list's two collections: the sequence in adding order, the table in
// adding order until sorted by index.
TEST(PelorinModifiedList, SequenceAndSortedTable)
{
    CVModifiedPropIterator list;
    IVProperty* first = nullptr;
    VUInt32 value = 0;
    EXPECT_EQ(list.GetFirstModifiedProperty(&first, nullptr, &value), kVPropertyNotFound);
    // Asking for the next entry without a successful first call is answered with not-found.
    EXPECT_EQ(list.GetNextModifiedProperty(&first, nullptr, &value), kVPropertyNotFound);
    EXPECT_EQ(list.GetNtheProperty(0, &first, nullptr, &value), kVInvalidArgumentIndex);
    // The first-property and value outputs are mandatory, while the second-property output may be
    // null, as the calls above show.
    EXPECT_EQ(list.GetFirstModifiedProperty(nullptr, nullptr, &value), kVInvalidArgumentPointerNULL);
    EXPECT_EQ(list.GetFirstModifiedProperty(&first, nullptr, nullptr), kVInvalidArgumentPointerNULL);

    // Null properties are accepted, so these entries carry only their values.
    for (VUInt32 v : {10u, 20u, 30u})
        list.AddToList(nullptr, nullptr, v);
    std::vector<VUInt32> read;
    ASSERT_EQ(list.GetFirstModifiedProperty(&first, nullptr, &value), 0u);
    read.push_back(value);
    while (list.GetNextModifiedProperty(&first, nullptr, &value) == 0)
        read.push_back(value);
    EXPECT_EQ(read, (std::vector<VUInt32>{10, 20, 30}));
    // The end is stable: asking again after the last entry still reports not-found.
    EXPECT_EQ(list.GetNextModifiedProperty(&first, nullptr, &value), kVPropertyNotFound);

    for (VUInt32 index : {5u, 1u, 3u})
        list.AddToListWithIndex(index, nullptr, nullptr, index * 100);
    auto table = [&] {
        std::vector<VUInt32> values;
        // The argument is a position in the table, not the index given when adding. Before
        // sorting, position 0 yields 500, the entry added under index 5. The loop ends at position
        // 3 with an error.
        for (VUInt32 n = 0; list.GetNtheProperty(n, nullptr, nullptr, &value) == 0; ++n)
            values.push_back(value);
        return values;
    };
    EXPECT_EQ(table(), (std::vector<VUInt32>{500, 100, 300}));
    list.SortIterator();
    EXPECT_EQ(table(), (std::vector<VUInt32>{100, 300, 500}));
    // Sorting leaves the sequence alone.
    ASSERT_EQ(list.GetFirstModifiedProperty(&first, nullptr, &value), 0u);
    EXPECT_EQ(value, 10u);
}

} // namespace
