/*
 * Exercises the counted object model: reference counts, face queries, weak references, identity
 * comparison and creation by class ID. The test objects raise one shared counter when built and
 * lower it when destroyed, and the fixture zeroes it before a test and expects zero afterwards, so
 * a release that goes missing on some path is caught even where the test body does not look for
 * it. Square carries two plain faces and Triangle swaps one for the weak-reference face, which
 * lets the tests cover both supported and refused queries. The factory test unregisters its class
 * before it ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/InterfaceRef.h"
#include "QDR/ObjectImpl.h"
#include "QDR/WeakReference.h"

namespace {

class IShape : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x1A2B3C4D, 0x0001, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual int Sides() = 0;
};

class IColour : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x1A2B3C4D, 0x0001, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
    virtual int Colour() = 0;
};

// No object in these tests lists this face, so a query for it has to fail. It still needs an ID of
// its own for the typed references to ask with.
class INeverAnswered : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x1A2B3C4D, 0x0001, 0x0004, {1, 2, 3, 4, 5, 6, 7, 8}};
};

// An ID that belongs to no interface; Square answers it through its hook alone.
constexpr QDR::IID kShapeAlias{0x1A2B3C4D, 0x0001, 0x0005, {1, 2, 3, 4, 5, 6, 7, 8}};

// Atomic because in the racing test the last release, and with it the destructor, can happen on
// either thread.
std::atomic<int> gLiveObjects{0};

class Square : public QDR::ObjectImpl<Square, IShape, IColour> {
public:
    Square() { ++gLiveObjects; }
    ~Square() override { --gLiveObjects; }
    int Sides() override { return 4; }
    int Colour() override { return 7; }
    // The cast to IShape comes before the conversion to void*, since the caller will treat the
    // address as a face. No reference is added here: the count of 1 after the query test's loop
    // holds only if the calling side adds it.
    void* QueryOtherInterface(const QDR::IID& iid) { return iid == kShapeAlias ? static_cast<IShape*>(this) : nullptr; }
};

class Triangle : public QDR::ObjectImpl<Triangle, IShape, QDR::IWeakReferenceCapable> {
public:
    Triangle() { ++gLiveObjects; }
    ~Triangle() override { --gLiveObjects; }
    int Sides() override { return 3; }
};

class ObjectModelTest : public ::testing::Test {
protected:
    void SetUp() override { gLiveObjects = 0; }
    // Runs after the test body's local references are gone, so a nonzero count means a reference
    // was never given back.
    void TearDown() override { EXPECT_EQ(gLiveObjects.load(), 0) << "an object leaked"; }
};

// Counted references share one count; the last release deletes the object.
TEST_F(ObjectModelTest, LastReleaseDeletes)
{
    {
        QDR::InterfaceRef<Square> sq = QDR::MakeObject<Square>();
        EXPECT_EQ(sq->GetRefCount(), 1u);
        QDR::InterfaceRef<IShape> shape = sq;
        QDR::InterfaceRef<IShape> copy = shape;
        EXPECT_EQ(sq->GetRefCount(), 3u);
        // sq, shape and copy make three references; the move hands copy's reference over, so the
        // count stays at 3.
        QDR::InterfaceRef<IShape> moved = std::move(copy);
        // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from reference is empty, which is tested.
        EXPECT_FALSE(copy);
        EXPECT_EQ(sq->GetRefCount(), 3u);
        shape.Reset();
        EXPECT_EQ(sq->GetRefCount(), 2u);
        // Detach gives up the pointer without releasing it and Attach takes it back without adding
        // a reference. The count stays at 2 throughout; a change in either call would end in a
        // leak or an early delete.
        IShape* raw = moved.Detach();
        EXPECT_EQ(sq->GetRefCount(), 2u);
        moved.Attach(raw);
        EXPECT_EQ(gLiveObjects.load(), 1);
    }
    EXPECT_EQ(gLiveObjects.load(), 0);
}

// QueryInterface answers each listed face, the base ID with the first face,
// extra IDs through the hook, and 0xA00A0001 with a null pointer otherwise.
TEST_F(ObjectModelTest, QueryInterfaceAnswers)
{
    QDR::InterfaceRef<Square> sq = QDR::MakeObject<Square>();
    struct Case {
        QDR::IID iid;
        QDR::Result expected;
        void* face;
    };
    // The expected addresses are taken per face, because IShape and IColour sit at different
    // places inside one Square.
    const Case cases[] = {
        {QDR::QDRUnknown::kIID, QDR::kSuccess, static_cast<IShape*>(sq.Get())},
        {IShape::kIID, QDR::kSuccess, static_cast<IShape*>(sq.Get())},
        {IColour::kIID, QDR::kSuccess, static_cast<IColour*>(sq.Get())},
        {kShapeAlias, QDR::kSuccess, static_cast<IShape*>(sq.Get())},
        {INeverAnswered::kIID, QDR::kResultNotSupported, nullptr},
        {QDR::IWeakReferenceCapable::kIID, QDR::kResultNotSupported, nullptr},
    };
    for (const Case& c : cases) {
        // Starts non-null, so the null expected after a refused query must have been written by
        // the query itself.
        void* out = reinterpret_cast<void*>(1);
        QDR::Result r = sq->QueryInterface(c.iid, &out);
        EXPECT_EQ(r, c.expected) << c.iid.AsStdString();
        EXPECT_EQ(out, c.face) << c.iid.AsStdString();
        // A successful query hands out a counted reference, which is returned here so that the
        // count can be back at 1 after the loop.
        if (out)
            static_cast<QDR::QDRUnknown*>(out)->Release();
    }
    EXPECT_EQ(sq->GetRefCount(), 1u);
    EXPECT_EQ(QDR::kResultNotSupported, int32_t(0xA00A0001));
    EXPECT_FALSE(QDR::ResultSucceeded(QDR::kResultNotSupported));
}

// Converting references query for the target; an unsupported face is empty
// and dereferencing it throws with the documented message.
TEST_F(ObjectModelTest, ConvertingReferenceAndNullDereference)
{
    QDR::InterfaceRef<IShape> shape = QDR::MakeObject<Square>();
    QDR::InterfaceRef<IColour> colour = shape;
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->Colour(), 7);
    // Goes from IShape through IColour to the base face and back; the result must still be the
    // same object.
    QDR::InterfaceRef<QDR::QDRUnknown> unknown = colour;
    QDR::InterfaceRef<IShape> back(unknown.Get());
    EXPECT_TRUE(back == shape);

    QDR::InterfaceRef<INeverAnswered> none = shape;
    EXPECT_FALSE(none);
    try {
        // The exception comes from the arrow operator, before AddRef could be reached.
        none->AddRef();
        FAIL() << "no exception";
    } catch (const QDR::NullInterfaceException& e) {
        EXPECT_EQ(e.GetMessage(), u"A NULL interface pointer has been dereferenced.");
        EXPECT_STREQ(e.what(), "A NULL interface pointer has been dereferenced.");
    }
    EXPECT_THROW(*none, QDR::NullInterfaceException);
    EXPECT_THROW(none.Get(), QDR::NullInterfaceException);
    EXPECT_EQ(none.Get_NoThrow(), nullptr);
}

// A weak reference upgrades while a counted reference lives, and yields
// nothing after the last release, even though copies of it outlive the object.
TEST_F(ObjectModelTest, WeakReferenceUpgradeFailsAfterLastRelease)
{
    // Declared outside the block so that it outlives the object it refers to.
    QDR::WeakReference weak;
    {
        QDR::InterfaceRef<IShape> tri = QDR::MakeObject<Triangle>();
        weak = QDR::MakeWeakReference(tri.Get());
        QDR::WeakReference copy = weak;
        QDR::InterfaceRef<IShape> up = copy.Upgrade<IShape>();
        ASSERT_TRUE(up);
        EXPECT_EQ(up->Sides(), 3);
        EXPECT_TRUE(up == tri);
        EXPECT_FALSE(weak.Expired());
    }
    EXPECT_EQ(gLiveObjects.load(), 0);
    EXPECT_TRUE(weak.Expired());
    EXPECT_FALSE(weak.Upgrade());
    EXPECT_FALSE(QDR::WeakReference().Upgrade());
}

// Objects without the weak face cannot give a weak reference.
TEST_F(ObjectModelTest, WeakReferenceNeedsCapableObject)
{
    QDR::InterfaceRef<IShape> sq = QDR::MakeObject<Square>();
    // Square lacks the weak face, and that is reported with the same exception as a null pointer.
    EXPECT_THROW(QDR::MakeWeakReference(sq.Get()), QDR::NullInterfaceException);
    EXPECT_THROW(QDR::MakeWeakReference(nullptr), QDR::NullInterfaceException);
}

// Racing upgrades against the last release never resurrect the object.
TEST_F(ObjectModelTest, UpgradeRacingLastRelease)
{
    for (int round = 0; round < 200; ++round) {
        QDR::InterfaceRef<IShape> tri = QDR::MakeObject<Triangle>();
        QDR::WeakReference weak = QDR::MakeWeakReference(tri.Get());
        std::atomic<bool> go{false};
        std::thread upgrader([&] {
            // Spins until the flag is set, so that thread start-up time does not let the main
            // thread finish its release long before the first upgrade.
            while (!go) {
            }
            for (int i = 0; i < 50; ++i) {
                QDR::InterfaceRef<IShape> up = weak.Upgrade<IShape>();
                // Both outcomes are valid. A successful upgrade keeps the object alive until up
                // goes out of scope, so the destructor may run on this thread.
                if (up) {
                    EXPECT_EQ(up->Sides(), 3);
                }
            }
        });
        go = true;
        tri.Reset();
        // After the join no upgraded reference is left, so the next upgrade must come back empty.
        upgrader.join();
        EXPECT_FALSE(weak.Upgrade());
    }
}

// A broken object that will not give its QDRUnknown face.
class Faceless : public QDR::ObjectImpl<Faceless, IShape> {
public:
    int Sides() override { return 0; }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        // Refuses the base ID alone; other IDs still work, so references to this object can be
        // made and the failure shows up in comparison.
        if (iid == QDR::QDRUnknown::kIID) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        return ObjectImpl::QueryInterface(iid, out);
    }
};

// References to different faces compare by object identity; a reference
// that cannot give its QDRUnknown face makes the comparison throw.
TEST_F(ObjectModelTest, IdentityAcrossFaces)
{
    QDR::InterfaceRef<IShape> shape = QDR::MakeObject<Square>();
    QDR::InterfaceRef<IColour> colour = shape;
    // A second Square, so that equal face types with different objects are covered too.
    QDR::InterfaceRef<IColour> otherColour = QDR::InterfaceRef<IShape>(QDR::MakeObject<Square>());
    ASSERT_NE(static_cast<void*>(shape.Get()), static_cast<void*>(colour.Get())) << "faces differ in address";
    EXPECT_TRUE(shape == colour);
    EXPECT_FALSE(shape == otherColour);
    EXPECT_TRUE(QDR::InterfaceRef<IShape>() == QDR::InterfaceRef<IColour>());
    EXPECT_FALSE(shape == QDR::InterfaceRef<IColour>());
    QDR::InterfaceRef<IShape> faceless = QDR::MakeObject<Faceless>();
    // The two face types differ, so pointers cannot decide and the base face is needed.
    EXPECT_THROW((void)(faceless == colour), QDR::IllegalComparisonException);
    EXPECT_TRUE(faceless == faceless) << "one interface compares by pointer";
}

constexpr QDR::CLSID kSquareClassID{0x5C0A11E5, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 1}};
constexpr QDR::CLSID kUnknownClassID{0x5C0A11E5, 0x1111, 0x2222, {9, 9, 9, 9, 9, 9, 9, 2}};

void CreateSquare(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(QDR::MakeObject<Square>());
}

// Registered classes are created by ID and queried; unknown classes and
// unsupported faces give empty references; a second registration is refused.
TEST_F(ObjectModelTest, ClassFactoryCreatesById)
{
    ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(kSquareClassID, "kSquareClassID", "Square", CreateSquare,
                                                  QDR::QDRGetClassCategories),
              QDR::kSuccess);
    EXPECT_EQ(QDR::ClassFactory::RegisterQDRClass(kSquareClassID, "kSquareClassID", "Square", CreateSquare,
                                                  QDR::QDRGetClassCategories),
              QDR::kResultClassAlreadyRegistered);
    // A missing creation function is refused, which also leaves this ID unknown for the lookup
    // below.
    EXPECT_EQ(QDR::ClassFactory::RegisterQDRClass(kUnknownClassID, "k", "c", nullptr, nullptr),
              QDR::kResultInvalidArgument);

    QDR::InterfaceRef<IColour> colour = QDR::CreateClassInstanceRef<IColour>(kSquareClassID);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->Colour(), 7);
    // The class exists but the face does not, so the Square made for this call must be destroyed
    // again; the fixture's counter would show it otherwise.
    EXPECT_FALSE(QDR::CreateClassInstanceRef<INeverAnswered>(kSquareClassID));
    EXPECT_FALSE(QDR::CreateClassInstanceRef(kUnknownClassID));
    colour.Reset();

    EXPECT_EQ(QDR::ClassFactory::UnregisterQDRClass(kSquareClassID), QDR::kSuccess);
    EXPECT_EQ(QDR::ClassFactory::UnregisterQDRClass(kSquareClassID), QDR::kResultClassNotRegistered);
    EXPECT_FALSE(QDR::CreateClassInstanceRef(kSquareClassID));
}

} // namespace
