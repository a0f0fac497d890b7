// Typed exporter parameters: creation, values, constrained lists, links
// and cloning.
#include "TestSupport.h"

#include <cmath>

#include "QDR/ClassFactory.h"
#include "qelcore/Debug.h"
#include "qelcore/Error.h"

namespace whtest {
namespace {

using Kvx::IExporterParam;
using Kvx::ParamValue;
using ContractError = zereviz::config::Exception;

// Drives parameter objects through their public faces: they are made with the Zq factory functions
// or by class ID, changed through Edit and read back directly. Values travel in typed ParamValue
// holders, so the holder's type has to agree with the parameter's. Misuse has two outcomes, which
// the tests keep apart: a holder of the wrong type is counted as an assert and the call returns,
// while null holders, ordinals past the end and null links throw. The clone test joins these
// pieces in a tree of containers, groups and inner parameters.
class ExporterParamTest : public WriterHostTest {};

// Which class serves each parameter type, and the value type code it reports.
TEST_F(ExporterParamTest, CreatesTheClassOfEachType)
{
    // When made is false, creation must give an empty reference, and valueType and classID are not
    // looked at.
    struct Case {
        int32_t type;
        bool made;
        int32_t valueType;
        QDR::CLSID classID;
    };
    // The class does not settle the value type: types 2, 8 and 10 share the Int class, yet 2
    // reports value type 5 while 8 and 10 report 12, the code Bool parameters report. Types 4 and
    // 5 agree in both columns, so only GetType tells them apart.
    const Case cases[] = {
        {1, true, 12, Zq::kExporterParamBoolClassID},
        {2, true, 5, Zq::kExporterParamIntClassID},
        {3, true, 10, Zq::kExporterParamDoubleClassID},
        {4, true, 7, Zq::kExporterParamInt64ClassID},
        {5, true, 7, Zq::kExporterParamInt64ClassID},
        {6, true, 11, Zq::kExporterParamStringClassID},
        {7, true, 12, Zq::kExporterParamBoolClassID},
        {8, true, 12, Zq::kExporterParamIntClassID},
        {9, false, 0, {}},
        {10, true, 12, Zq::kExporterParamIntClassID},
        {11, true, 15, Zq::kExporterParamPointClassID},
        {12, false, 0, {}},
        {0, false, 0, {}},
        {-3, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        ParamRef p = Zq::CreateExporterParamOfType(c.type);
        ASSERT_EQ(bool(p), c.made);
        // An empty reference that the row expected has passed the check above; the calls below
        // would go through null.
        if (!p)
            continue;
        EXPECT_EQ(p->GetType(), c.type);
        EXPECT_EQ(p->GetValueType(), c.valueType);
        // The class ID is read from the ISerializeable face, so each parameter made here has to
        // offer that face too.
        EXPECT_EQ(QDR::QueryInterfaceRef<BE::ISerializeable>(p)->GetClassID(), c.classID);
    }
}

// A parameter made by class ID and not yet read is undefined and unplaced.
TEST_F(ExporterParamTest, ByClassIDStartsUndefined)
{
    auto p = QDR::CreateClassInstanceRef<IExporterParam>(Zq::kExporterParamDoubleClassID);
    ASSERT_TRUE(p);
    // Type 12 is a code that CreateExporterParamOfType refuses, so code switching on GetType can
    // meet a value the typed factory does not make.
    EXPECT_EQ(p->GetType(), 12);
    EXPECT_EQ(p->GetValueType(), 12);
    EXPECT_EQ(p->GetOrdinalValue(), 0xFFFFFFFFu);
    EXPECT_FALSE(p->GetParentParam());
    EXPECT_FALSE(p->HasChildParams());
    ParamRef out = Zq::CreateExporterParamOfType(1);
    // The output starts out filled, so a Clone that cleared it would show. Clone returns 0 here
    // without making a copy, so a result of 0 alone does not prove that there is one.
    ParamRef before = out;
    EXPECT_EQ(p->Clone(out, {}, Zq::CreateExporterParamContainer()), 0);
    EXPECT_EQ(out, before);
    // Every face but the five named is refused.
    void* face = nullptr;
    EXPECT_EQ(p->QueryInterface(Zq::kIID_IChangedParam, &face), QDR::kResultNotSupported);
    EXPECT_EQ(face, nullptr);
}

// Values, minimum and maximum are stored as given, without range checks.
TEST_F(ExporterParamTest, StoresValuesUnchecked)
{
    ParamRef p = Zq::CreateExporterParamOfType(IExporterParam::Type_int);
    // The minimum, 50, lies above the maximum, 10, and the value 99 lies outside both. Sorting the
    // limits or clamping the value would change one of the three numbers, so range checks are left
    // to the caller.
    ParamValue<int32_t> lo(50), hi(10);
    Edit(p)->SetMinMax(&lo, &hi);
    SetValue<int32_t>(p, 99);
    ParamValue<int32_t> outLo, outHi;
    p->GetMinMax(&outLo, &outHi);
    EXPECT_EQ(outLo.GetValue(), 50);
    EXPECT_EQ(outHi.GetValue(), 10);
    EXPECT_EQ(GetValue<int32_t>(p), 99);

    ParamRef s = Zq::CreateExporterParamOfType(IExporterParam::Type_string);
    SetValue<UTF16String>(s, u"caf\u00e9");
    EXPECT_EQ(GetValue<UTF16String>(s), u"caf\u00e9");
    ParamRef pt = Zq::CreateExporterParamOfType(IExporterParam::Type_point);
    SetValue(pt, Zq::ParamPoint(-3, 7));
    EXPECT_EQ(GetValue<Zq::ParamPoint>(pt), Zq::ParamPoint(-3, 7));
}

// A holder of another type is reported and neither read nor written; a
// null holder is a contract violation.
TEST_F(ExporterParamTest, RefusesWrongAndNullHolders)
{
    ParamRef p = Zq::CreateExporterParamOfType(IExporterParam::Type_int);
    SetValue<int32_t>(p, 7);
    // The counter is a running total, so it is read before the two mismatched calls and compared
    // afterwards. At least one report from the pair is enough.
    const uint32_t asserts = zereviz::debug::AssertDisplayCount();
    ParamValue<double> wrong(2.5);
    Edit(p)->SetValue(&wrong);
    p->GetValue(&wrong);
    EXPECT_EQ(GetValue<int32_t>(p), 7);
    EXPECT_EQ(wrong.GetValue(), 2.5);
    EXPECT_GE(zereviz::debug::AssertDisplayCount(), asserts + 1);

    EXPECT_THROW(Edit(p)->SetValue(nullptr), ContractError);
    EXPECT_THROW(p->GetValue(nullptr), ContractError);
    ParamValue<int32_t> one;
    // One usable holder is not enough: GetMinMax needs both.
    EXPECT_THROW(p->GetMinMax(&one, nullptr), ContractError);
}

// Constrained lists keep order and duplicates; look-ups take the first
// match; ordinals past the end are contract violations.
TEST_F(ExporterParamTest, ConstrainedValues)
{
    ParamRef d = Zq::CreateExporterParamOfType(IExporterParam::Type_float);
    // Unlike GetValue, this look-up takes a null holder on an empty list without throwing and
    // answers 0xFFFFFFFF, the same number as for no match.
    EXPECT_EQ(d->GetConstrianedValueOrdinal(nullptr), 0xFFFFFFFFu);
    // The entries get ordinals 0 to 3 and share one name, so nothing in the list has to be unique.
    for (double v : {0.0, 1.5, 1.5, std::nan("")}) {
        ParamValue<double> h(v);
        Edit(d)->AddConstrainedValuePair(&h, u"n");
    }
    struct Case {
        double value;
        uint32_t ordinal;
    };
    // Matching follows floating-point equality: -0.0 equals the stored 0.0 and gives 0, and 1.5
    // gives 1 rather than its duplicate at 2. NaN equals nothing, itself included, so the entry at
    // 3 is not found by value.
    for (const Case& c : {Case{-0.0, 0}, Case{1.5, 1}, Case{std::nan(""), 0xFFFFFFFFu}, Case{2.0, 0xFFFFFFFFu}}) {
        ParamValue<double> h(c.value);
        EXPECT_EQ(d->GetConstrianedValueOrdinal(&h), c.ordinal) << c.value;
    }
    // The NaN entry still counts, which makes 4 the first ordinal past the end.
    EXPECT_EQ(d->GetConstrainedValueCount(), 4u);
    EXPECT_THROW(d->GetConstrainedValueName(4), ContractError);
    ParamValue<double> out;
    EXPECT_THROW(d->GetConstrainedValue(4, &out), ContractError);
    d->GetConstrainedValue(1, &out);
    EXPECT_EQ(out.GetValue(), 1.5);

    ParamRef s = Zq::CreateExporterParamOfType(IExporterParam::Type_string);
    ParamValue<UTF16String> a(u"Abc"), b(u"abc");
    Edit(s)->AddConstrainedValuePair(&a, u"first");
    // Text is compared with case, so "abc" does not find "Abc".
    EXPECT_EQ(s->GetConstrianedValueOrdinal(&b), 0xFFFFFFFFu);
    EXPECT_EQ(s->GetConstrianedValueOrdinal(&a), 0u);
    Edit(s)->ClearConstrainedValues();
    EXPECT_FALSE(s->HasConstrainedValues());
}

// Instance IDs are made once and differ; the parent link is weak.
TEST_F(ExporterParamTest, InstanceIDsAndParentLinks)
{
    ParamRef a = Zq::CreateExporterParamOfType(1);
    ParamRef b = Zq::CreateExporterParamOfType(1);
    const int32_t id = a->GetInstanceID();
    EXPECT_NE(id, 0);
    EXPECT_EQ(a->GetInstanceID(), id);
    EXPECT_NE(b->GetInstanceID(), id);

    ParamRef child = Zq::CreateExporterParamOfType(2);
    // An empty parent is refused, so a link cannot be cleared this way; it lapses when the parent
    // goes.
    EXPECT_THROW(Edit(child)->SetParentParam({}), QDR::NullInterfaceException);
    Edit(child)->SetParentParam(a);
    EXPECT_EQ(child->GetParentParam(), a);
    // This drops the test's own reference to the parent. If the child held a strong one, the
    // parent would live on and the next check would fail.
    a = nullptr;
    EXPECT_FALSE(child->GetParentParam());
}

// A clone copies every field, keeps the original's ordinal, copies the
// children under itself and lands in the given container.
TEST_F(ExporterParamTest, CloneCopiesTheParameterAndItsChildren)
{
    ContainerRef root = Zq::CreateExporterParamContainer();
    // This parameter takes ordinal 0, so the group after it gets 1, a number that can be told from
    // the copy's place in the target.
    AddParam(root, 1, u"first");
    ParamRef group = AddGroup(root, IExporterParam::Type_group, u"group");
    ParamRef inner = AddParam(group->GetChildParams(), 3, u"inner");
    SetValue(inner, 0.25);
    ParamValue<double> h(4.0);
    Edit(inner)->AddConstrainedValuePair(&h, u"four");
    auto e = Edit(group);
    e->SetAuxValue(u"aux");
    e->SetIsFilePathString(true);
    e->SetConstrainedListIsOptional(true);
    e->SetTargetBitrate(96);
    e->SetArbData({1, 2, 3});

    ContainerRef target = Zq::CreateExporterParamContainer();
    // Three entries put the copy fourth, at index 3. Its ordinal must still read 1, so after a
    // clone the ordinal is not a position in the new container.
    AddParam(target, 1, u"a");
    AddParam(target, 1, u"b");
    AddParam(target, 1, u"c");
    ParamRef copy;
    ASSERT_EQ(group->Clone(copy, {}, target), 0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, group);
    EXPECT_EQ(target->GetParamCount(), 4u);
    EXPECT_EQ(copy->GetOrdinalValue(), 1u);
    EXPECT_EQ(copy->GetAuxValue(), u"aux");
    EXPECT_TRUE(copy->IsFilePathString());
    EXPECT_TRUE(copy->IsConstrainedListOptional());
    EXPECT_EQ(copy->GetTargetBitrate(), 96u);
    EXPECT_EQ(copy->GetArbData(), (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_TRUE(copy->HasChildParams());
    ContainerRef children = copy->GetChildParams();
    // The copy has a container of its own, so later changes to its children do not reach the
    // original's.
    EXPECT_NE(children, group->GetChildParams());
    ParamRef innerCopy = children->GetParams().at(0);
    EXPECT_EQ(GetValue<double>(innerCopy), 0.25);
    EXPECT_EQ(innerCopy->GetConstrainedValueName(0), u"four");
    // The inner copy must point to the new group; a link copied as it stood would lead back to the
    // original.
    EXPECT_EQ(innerCopy->GetParentParam(), copy);

    // An attached but empty child container is not copied.
    ParamRef empty = AddGroup(root, IExporterParam::Type_group, u"empty");
    // HasChildParams asks for contents, not for a container. The clone of such a group has no
    // container at all, so code walking a clone must expect null from GetChildParams.
    EXPECT_FALSE(empty->HasChildParams());
    ParamRef emptyCopy;
    empty->Clone(emptyCopy, {}, target);
    EXPECT_FALSE(emptyCopy->GetChildParams());
    EXPECT_THROW(empty->Clone(emptyCopy, {}, {}), QDR::NullInterfaceException);
}

} // namespace
} // namespace whtest
