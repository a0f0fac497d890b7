// The row tree: insertion, lookup, anchors, removal and the counted life.
#include <gtest/gtest.h>

#include "qelcore/Error.h"
#include "tunedeck/PropertyItem.h"

namespace {

using QVT::kNoItemID;
using QVT::PropertyItem;

// Shared by the tests in this file and raised by each TestItem destructor, so a test that reads it
// sets it to 0 first.
int gDestroyed = 0;

// Fills in the abstract row methods with fixed answers, so that what the tests see comes from
// PropertyItem's own tree and reference handling.
class TestItem : public PropertyItem {
public:
    // Takes no reference: a new item has a count of 0 until someone calls AddRef.
    explicit TestItem(uint32_t id) { SetID(id); }
    ~TestItem() override { ++gDestroyed; }
    uint32_t GetKind() override { return 9; }
    float GetLabelWidth() override { return 0; }
    void SetLabelWidth(float) override {}
    void Layout(uint32_t level, float, float) override { mLevel = level; }
    float GetHeight() override { return 0; }
    void Enable() override {}
    void Disable() override {}
    uint32_t Count() const { return mRefCount; }
};

// A tree of rows owned by a root with one reference.
struct Tree {
    // The root starts at a count of 0; the constructor raises it to 1 and the destructor's Release
    // takes it back, which destroys the root and the rows that nothing else holds.
    TestItem* root = new TestItem(1);
    Tree() { root->AddRef(); }
    ~Tree() { root->Release(); }
    // Holds a reference across the insertion and then gives it up, leaving the parent's as the
    // sole one. The returned pointer is therefore borrowed and valid while the row stays in the
    // tree. Without an after-identifier the row goes last.
    TestItem* Add(PropertyItem* parent, uint32_t id, uint32_t after = kNoItemID)
    {
        auto* item = new TestItem(id);
        item->AddRef();
        parent->InsertChild(item, after);
        item->Release();
        return item;
    }
};

// Direct children in their order, without deeper descendants.
std::vector<uint32_t> IDs(PropertyItem* item)
{
    std::vector<uint32_t> ids;
    for (PropertyItem* child : item->GetChildren())
        ids.push_back(child->GetID());
    return ids;
}

TEST(PropertyItem, StartsEmptyAndAnswersNoInterface)
{
    // Lives on the stack and is never given a reference, so no Release may reach it; the count is
    // still 0 at the end.
    TestItem item(5);
    EXPECT_EQ(item.GetControlRight(), 0.0f);
    EXPECT_FALSE(item.IsGroup() || item.IsExpanded() || item.IsChecked() || item.IsOptionalGroup());
    EXPECT_FALSE(item.HasChildren());
    EXPECT_FALSE(item.IsShown());
    item.Show();
    EXPECT_TRUE(item.IsShown());
    item.Hide();
    EXPECT_FALSE(item.IsShown());
    // Starts as a non-null value to show that the refused query leaves the out pointer as it was.
    void* out = &item;
    EXPECT_EQ(item.QueryInterface(QVT::IVUnknown::kIID, &out), 1u);
    EXPECT_EQ(out, &item);
    EXPECT_EQ(item.Count(), 0u);
}

// (after-identifier → order of the children 10, 20 and the new 30).
TEST(PropertyItem, InsertChildPlacesByAfterIdentifier)
{
    struct Case {
        uint32_t after;
        std::vector<uint32_t> order;
    };
    const Case cases[] = {
        {kNoItemID, {10, 20, 30}}, {10, {10, 30, 20}}, {20, {10, 20, 30}}, {77, {30, 10, 20}}, // unknown: first
        {1, {30, 10, 20}}, // the parent itself is not a child
    };
    // A fresh tree for each case, since an insertion changes the order the next one would start
    // from.
    for (const Case& c : cases) {
        Tree tree;
        tree.Add(tree.root, 10);
        tree.Add(tree.root, 20);
        tree.Add(tree.root, 30, c.after);
        EXPECT_EQ(IDs(tree.root), c.order) << "after " << c.after;
    }
}

TEST(PropertyItem, InsertNullIsAContractViolation)
{
    Tree tree;
    EXPECT_THROW(tree.root->InsertChild(nullptr, kNoItemID), zereviz::config::Exception);
}

TEST(PropertyItem, FindItemAtAnyDepthWithAReference)
{
    Tree tree;
    TestItem* group = tree.Add(tree.root, 10);
    TestItem* deep = tree.Add(group, 11);
    PropertyItem* found = nullptr;
    EXPECT_EQ(tree.root->FindItem(11, &found), 0u);
    EXPECT_EQ(found, deep);
    // One reference from the parent and one from found.
    EXPECT_EQ(deep->Count(), 2u);
    // A second find releases what out held.
    EXPECT_EQ(tree.root->FindItem(1, &found), 0u);
    EXPECT_EQ(found, tree.root);
    EXPECT_EQ(deep->Count(), 1u);
    EXPECT_EQ(tree.root->Count(), 2u);
    // Returns the reference the last find gave. Otherwise the Release in the Tree destructor would
    // leave the root at 1 and the tree would never be destroyed.
    found->Release();
    PropertyItem* none = nullptr;
    EXPECT_EQ(tree.root->FindItem(99, &none), 1u);
    EXPECT_EQ(none, nullptr);
}

// root 1: 10 (11, 12 (13)), 20 (21)
TEST(PropertyItem, AnchorIsThePreviousSiblingOrAnAncestors)
{
    Tree tree;
    TestItem* a = tree.Add(tree.root, 10);
    tree.Add(a, 11);
    TestItem* b = tree.Add(a, 12);
    tree.Add(b, 13);
    TestItem* c = tree.Add(tree.root, 20);
    tree.Add(c, 21);
    struct Case {
        uint32_t id;
        uint32_t result;
        uint32_t anchor;
    };
    // Row 13 has no previous sibling, so the search climbs to its parent 12, whose previous
    // sibling is 11. In the same way 21 climbs to 20 and yields 10, while 11 climbs to 10 and
    // finds nothing before it.
    const Case cases[] = {
        {10, 0, kNoItemID},                                 // first row of the tree
        {11, 0, kNoItemID},                                 // first child of the first row
        {12, 0, 11},        {13, 0, 11},                    // first child: the parent's previous sibling
        {20, 0, 10},        {21, 0, 10}, {1, 0, kNoItemID}, // the root itself: out untouched
        {99, 1, kNoItemID},
    };
    for (const Case& c : cases) {
        uint32_t out = kNoItemID;
        EXPECT_EQ(tree.root->GetAnchorID(c.id, &out), c.result) << c.id;
        EXPECT_EQ(out, c.anchor) << c.id;
    }
}

TEST(PropertyItem, RemoveItemTakesDescendantsOnly)
{
    gDestroyed = 0;
    Tree tree;
    TestItem* a = tree.Add(tree.root, 10);
    tree.Add(a, 11);
    tree.Add(tree.root, 20);
    tree.Add(tree.root, 30);
    EXPECT_EQ(tree.root->RemoveItem(99), 1u);
    // The root's own identifier is refused like an unknown one, since the search covers what lies
    // below the item it is called on.
    EXPECT_EQ(tree.root->RemoveItem(1), 1u);
    EXPECT_EQ(IDs(tree.root), (std::vector<uint32_t>{10, 20, 30}));
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(tree.root->RemoveItem(11), 0u);
    EXPECT_TRUE(IDs(a).empty());
    EXPECT_EQ(tree.root->RemoveItem(20), 0u);
    EXPECT_EQ(IDs(tree.root), (std::vector<uint32_t>{10, 30}));
    // Rows 11 and 20: each was held by its parent alone, so removal was the last release.
    EXPECT_EQ(gDestroyed, 2);
}

TEST(PropertyItem, LastReleaseDestroysTheSubtree)
{
    gDestroyed = 0;
    {
        // The inner scope ends the tree before the count is read.
        Tree tree;
        TestItem* a = tree.Add(tree.root, 10);
        tree.Add(a, 11);
        a->AddRef();
        EXPECT_EQ(a->Count(), 2u);
        // Takes the count from 2 back to 1, which must not destroy the row. The three destroyed
        // later are the root, 10 and 11.
        a->Release();
    }
    EXPECT_EQ(gDestroyed, 3);
}

} // namespace
