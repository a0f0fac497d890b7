// Callback instance IDs: numbering, wrap, weak resolution and removal.
#include "Kvx/Interfaces.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/CallbackInstanceID.h"
#include "tests/TestSupport.h"

namespace {

class IThing : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x0BADF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
};
// Thing can be referenced weakly, which an ID needs; Plain cannot, so asking for an ID for it
// throws.
class Thing final : public QDR::ObjectImpl<Thing, IThing, QDR::IWeakReferenceCapable> {};
class Plain final : public QDR::ObjectImpl<Plain, IThing> {};

QDR::InterfaceRef<QDR::QDRUnknown> Unknown(const QDR::InterfaceRef<Thing>& thing)
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(thing.Get());
}

// IDs start at 1 and never keep their object alive.
TEST(CallbackInstanceID, CreateResolveRelease)
{
    // Clearing the map leaves the counter alone, so both are set to get known numbers.
    Zq::ClearCallbackInstanceIDMap();
    Zq::detail::SetCallbackInstanceIDCounter(0);
    auto thing = QDR::MakeObject<Thing>();
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(nullptr), 0);
    const int first = Zq::CreateUniqueCallbackInstanceID(Unknown(thing));
    // The same object registered twice gets a second ID, not the first one again.
    const int second = Zq::CreateUniqueCallbackInstanceID(Unknown(thing));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // The one reference is the local variable; the temporaries from Unknown are already released.
    EXPECT_EQ(thing->GetRefCount(), 1u);
    EXPECT_TRUE(QDR::IsSameObject(Zq::GetRefFromCallbackInstanceID(first).Get(), thing.Get()));
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(0));
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(99));

    auto plain = QDR::MakeObject<Plain>();
    EXPECT_THROW(Zq::CreateUniqueCallbackInstanceID(QDR::QueryInterfaceRef<QDR::QDRUnknown>(plain.Get())),
                 QDR::NullInterfaceException);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 3); // the failure used no number

    thing = nullptr;
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(first));

    // A dead object's entry is still removed, and the media manager told once.
    auto manager = Kvx::GetMediaManager();
    // Compared with a starting value, since the manager's count may already include other
    // removals.
    const uint64_t before = manager->GetRemovedCallbackIDCount();
    Zq::RemoveIDFromInstanceIDMap(first);
    Zq::RemoveIDFromInstanceIDMap(first);
    Zq::RemoveIDFromInstanceIDMap(12345);
    EXPECT_EQ(manager->GetRemovedCallbackIDCount(), before + 1);
}

// The counter runs through the negatives, skips 0 and numbers still in use.
TEST(CallbackInstanceID, CounterWrap)
{
    Zq::ClearCallbackInstanceIDMap();
    auto thing = QDR::MakeObject<Thing>();
    // The next ID is the counter plus one: 2147483646 gives 2147483647, and the one after wraps to
    // the lowest int.
    Zq::detail::SetCallbackInstanceIDCounter(2147483646);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 2147483647);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), -2147483647 - 1);
    // From -1 the next number would be 0, which stands for no object, so 1 is given.
    Zq::detail::SetCallbackInstanceIDCounter(-1);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 1);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 2);
    Zq::detail::SetCallbackInstanceIDCounter(0);
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 3); // 1 and 2 still registered

    Zq::ClearCallbackInstanceIDMap();
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(1));
    EXPECT_FALSE(Zq::GetRefFromCallbackInstanceID(3));
    // Clearing freed 1 to 3, but the counter stood at 3 and goes on to 4, so an old ID does not
    // soon name a new object.
    EXPECT_EQ(Zq::CreateUniqueCallbackInstanceID(Unknown(thing)), 4); // no restart at 1
}

} // namespace
