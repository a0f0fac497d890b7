// Growable arrays and the module creation conventions.
#include <gtest/gtest.h>

#include "fontlibs/dynarr.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

struct DynarrArrays : ::testing::Test {
    TestMemory mem;
    dynarrCtx ctx = nullptr;
    void SetUp() override { ctx = dynarr_new(&mem.cb, DYNARR_VERSION, FONTLIB_CHECK_ARGS); }
    void TearDown() override
    {
        dynarr_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
};

} // namespace

// Creation refuses a wrong version or any wrong size value, allocating nothing.
TEST(DynarrCreate, RefusesWrongVersionOrSizes)
{
    TestMemory mem;
    EXPECT_EQ(dynarr_new(&mem.cb, DYNARR_VERSION + 1, FONTLIB_CHECK_ARGS), nullptr);
    EXPECT_EQ(dynarr_new(&mem.cb, DYNARR_VERSION - 1, FONTLIB_CHECK_ARGS), nullptr);
    const int sizes[6] = {2, 4, 4, 4, 8, 24};
    for (int k = 0; k < 6; ++k) {
        int s[6];
        for (int i = 0; i < 6; ++i)
            s[i] = sizes[i];
        s[k] = 8 + k;
        EXPECT_EQ(dynarr_new(&mem.cb, DYNARR_VERSION, s[0], s[1], s[2], s[3], s[4], s[5]), nullptr) << "size " << k;
    }
    EXPECT_EQ(mem.allocations, 0);
    mem.failAfter = 0;
    EXPECT_EQ(dynarr_new(&mem.cb, DYNARR_VERSION, FONTLIB_CHECK_ARGS), nullptr);
}

// Growth adds whole increments: 10, then 20 at index 10, 30 at index 25.
TEST_F(DynarrArrays, GrowsByWholeIncrements)
{
    DYNARR_OF(int) a;
    dynarr_init(ctx, &a, 10, 10, 0);
    EXPECT_EQ(dynarr_next(&a, sizeof(int)), 0);
    EXPECT_EQ(a.capacity, 10);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(dynarr_next(&a, sizeof(int)), i);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(dynarr_next(&a, sizeof(int)), 10);
    EXPECT_EQ(a.capacity, 20);
    EXPECT_EQ(dynarr_index(&a, sizeof(int), 25), 25);
    EXPECT_EQ(a.capacity, 30);
    EXPECT_EQ(a.count, 11); // index does not change the count
    EXPECT_EQ(dynarr_index_extend(&a, sizeof(int), 27), 27);
    EXPECT_EQ(a.count, 28);
    EXPECT_EQ(dynarr_extend(&a, sizeof(int), 5), 28);
    EXPECT_EQ(a.count, 33);
    EXPECT_EQ(a.capacity, 40);
    // First growth past the initial size.
    DYNARR_OF(int) b;
    dynarr_init(ctx, &b, 4, 3, 0);
    EXPECT_EQ(dynarr_index(&b, sizeof(int), 9), 9);
    EXPECT_EQ(b.capacity, 10);
    dynarr_free_array(&a);
    dynarr_free_array(&a);
    dynarr_free_array(&b);
}

// Contents survive growth and init_elements sees every added element.
TEST_F(DynarrArrays, KeepsContentsAndInitialisesAdded)
{
    DYNARR_OF(int) a;
    dynarr_init(ctx, &a, 2, 3, 0);
    static int added;
    added = 0;
    a.init_elements = [](void*, int32_t n, void* first) {
        for (int i = 0; i < n; ++i)
            static_cast<int*>(first)[i] = -7;
        added += n;
    };
    for (int i = 0; i < 12; ++i) {
        int32_t at = dynarr_next(&a, sizeof(int));
        a.elements[at] = i;
    }
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(a.elements[i], i);
    EXPECT_EQ(added, a.capacity);
    EXPECT_EQ(a.elements[a.capacity - 1], -7);
    dynarr_free_array(&a);
}

// set_count 0 allocates nothing; a failing manage leaves the array as it was.
TEST_F(DynarrArrays, SetCountZeroAndFailedGrowth)
{
    DYNARR_OF(double) a;
    dynarr_init(ctx, &a, 10, 10, 0);
    long before = mem.allocations;
    EXPECT_EQ(dynarr_set_count(&a, sizeof(double), 0), 0);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(mem.allocations, before);
    EXPECT_EQ(dynarr_set_count(&a, sizeof(double), 10), 0);
    mem.failAfter = mem.allocations;
    EXPECT_EQ(dynarr_next(&a, sizeof(double)), -1);
    EXPECT_EQ(a.count, 10);
    EXPECT_EQ(a.capacity, 10);
    EXPECT_EQ(dynarr_set_count(&a, sizeof(double), 11), -1);
    mem.failAfter = -1;
    // only_if_new keeps an array that has storage.
    dynarr_init(ctx, &a, 3, 3, 1);
    EXPECT_EQ(a.capacity, 10);
    dynarr_free_array(&a);
}

// Each module reports once per record, after the modules it lists.
TEST(DynarrVersion, ReportsOnce)
{
    std::vector<std::string> names;
    FontVersionCallbacks cb{&names, 0, [](FontVersionCallbacks* c, int, const char* n) {
                                static_cast<std::vector<std::string>*>(c->ctx)->push_back(n);
                            }};
    dynarr_get_version(&cb);
    dynarr_get_version(&cb);
    EXPECT_EQ(names, std::vector<std::string>{"dynarr"});
    EXPECT_EQ(cb.called, DYNARR_VERSION_BIT);
}
