// Every typed property of this part: its saved text loaded into a fresh
// property gives the value back, and no selection or value getter reads
// past a stored block of another length or writes past its output.
#include <functional>

#include <gtest/gtest.h>

#include "TestDoubles.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

struct RoundTrip {
    const char* name;
    // Makes the source with a value set.
    std::function<IVProperty*()> source;
    // Makes the empty property the text is loaded into.
    std::function<IVProperty*()> fresh;
    // What the loaded property answers, in the terms of the source.
    std::function<std::string(IVProperty*)> value;
};

template <class T>
T* As(IVProperty* p)
{
    return static_cast<T*>(p);
}

std::string EnumId(IVProperty* p)
{
    VUInt32 id = 0;
    As<CVEnumProperty>(p)->GetCurSelId(&id);
    return std::to_string(id);
}

std::string EnumId64(IVProperty* p)
{
    VInt64 id = 0;
    As<CVEnumProperty>(p)->GetCurSelId64(&id);
    return std::to_string(id);
}

} // namespace

TEST(PelorinSavedText, LoadGivesTheValueBack)
{
    const RoundTrip cases[] = {
        {"enum index mode",
         [] {
             auto* p = new CVEnumProperty("E", "", 0, 1, nullptr, nullptr, kVDataBool);
             p->AddEnumString("A", 10);
             p->AddEnumString("B", 0xFFFFFFF0);
             p->SetCurSelById(0xFFFFFFF0);
             return static_cast<IVEnumProperty*>(p);
         },
         [] { return static_cast<IVEnumProperty*>(new CVEnumProperty(nullptr, nullptr, kVDataBool)); }, EnumId},
        {"enum ID mode",
         [] {
             auto* p = new CVEnumProperty("E", "", 0, 1, nullptr, nullptr, kVDataEnumID64);
             p->AddEnumString64("A", -7);
             p->AddEnumString64("B", VInt64(0x100000000));
             p->SetCurSelById64(0x100000000);
             return static_cast<IVEnumProperty*>(p);
         },
         [] { return static_cast<IVEnumProperty*>(new CVEnumProperty(nullptr, nullptr, kVDataEnumID64)); }, EnumId64},
        {"long-value enum",
         [] {
             auto* p = new CVEnumLongProperty("L", "", 0, 1, nullptr, nullptr);
             p->AddEnumLongValue(3);
             p->AddEnumLongValue(0xFFFFFFFE);
             p->SetCurSelIndex(1);
             return static_cast<IVEnumLongProperty*>(p);
         },
         [] { return static_cast<IVEnumLongProperty*>(new CVEnumLongProperty(nullptr, nullptr)); },
         [](IVProperty* p) {
             VUInt32 v = 0;
             As<CVEnumLongProperty>(p)->GetCurSelLongValue(&v);
             return std::to_string(v);
         }},
        {"extended enum",
         [] {
             auto* p = new CVExEnumProperty("X", "", 0, 1, 9, kVDataDouble, nullptr, nullptr);
             double a = 1.5, b = -2.25;
             p->AddEnumStringAndSubData("A", 4, reinterpret_cast<unsigned char*>(&a), 8);
             p->AddEnumStringAndSubData("B", 9, reinterpret_cast<unsigned char*>(&b), 8);
             p->SetCurSel(1);
             return static_cast<IVExEnumProperty*>(p);
         },
         [] { return static_cast<IVExEnumProperty*>(new CVExEnumProperty(nullptr, nullptr)); },
         [](IVProperty* p) {
             auto* x = As<CVExEnumProperty>(p);
             VUInt32 id = 0, size = 0;
             double value = 0;
             x->GetCurSelId(&id);
             x->GetCurSelSubData(&value, &size);
             return std::to_string(id) + "/" + std::to_string(value);
         }},
        {"float",
         [] {
             auto* p = new CVFloatProperty("F", "", 0, 1, kVDataDouble, 0, -3.75, -10, 10, nullptr, nullptr);
             return static_cast<IVFloatProperty*>(p);
         },
         [] {
             auto* p = new CVFloatProperty(nullptr, nullptr);
             static_cast<IVPropertySerializer*>(p)->SetPropertyDataType(kVDataDouble);
             return static_cast<IVFloatProperty*>(p);
         },
         [](IVProperty* p) {
             double v = 0;
             As<CVFloatProperty>(p)->GetCurValue(&v);
             return std::to_string(v);
         }},
        {"ratio",
         [] {
             auto* p = new CVRatioProperty("R", "", 0, 1, nullptr, nullptr);
             p->AddEnumString("16:9", 2);
             p->AddEnumString("Custom", 0xFFFFFFFF);
             p->SetCurSel(1);
             p->SetCustomRatio(64, 27);
             return static_cast<IVRatioProperty*>(p);
         },
         [] { return static_cast<IVRatioProperty*>(new CVRatioProperty(nullptr, nullptr)); },
         [](IVProperty* p) {
             VUInt32 id = 0, n = 0, d = 0;
             As<CVRatioProperty>(p)->GetCurSelId(&id);
             As<CVRatioProperty>(p)->GetCustomRatio(&n, &d);
             return std::to_string(id) + "#" + std::to_string(n) + "#" + std::to_string(d);
         }},
        {"text",
         [] {
             auto* p = new CVWStringProperty("T", "", 0, 1, u"", u"one # two\n", nullptr, nullptr);
             return static_cast<IVWStringProperty*>(p);
         },
         [] { return static_cast<IVWStringProperty*>(new CVWStringProperty(nullptr, nullptr)); },
         [](IVProperty* p) { return Hex(DataOf(p)); }},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        IVProperty* source = c.source();
        VResult r = 1;
        std::u16string saved;
        // The text property's length is in bytes with the terminator.
        if (std::string(c.name) == "text") {
            IVPropertySerializer* s = nullptr;
            source->QueryInterface(IID_IVPropertySerializer, reinterpret_cast<void**>(&s));
            VUInt32 bytes = 0;
            r = s->GetPropertyDataToSave(nullptr, &bytes);
            saved.assign(bytes / 2, u'?');
            s->GetPropertyDataToSave(saved.data(), &bytes);
            saved.pop_back();
            s->Release();
        } else {
            saved = SavedText(source, &r);
        }
        ASSERT_EQ(r, 0u);
        IVProperty* loaded = c.fresh();
        ASSERT_EQ(LoadSaved(loaded, saved), 0u) << Narrow(saved);
        EXPECT_EQ(c.value(loaded), c.value(source)) << Narrow(saved);
        loaded->Release();
        source->Release();
    }
}

// The loaded enumeration's ID selects the same entry on a property filled
// like the source.
TEST(PelorinSavedText, LoadedIdSelectsTheSameEntry)
{
    auto fill = [](CVEnumProperty& p) {
        p.AddEnumString("A", 10);
        p.AddEnumString("B", 20);
        p.AddEnumString("C", 30);
    };
    CVEnumProperty source(nullptr, nullptr, kVDataBool);
    fill(source);
    source.SetCurSel(2);
    CVEnumProperty loaded(nullptr, nullptr, kVDataBool);
    ASSERT_EQ(LoadSaved(&loaded, SavedText(&source)), 0u);
    VUInt32 id = 0;
    loaded.GetCurSelId(&id);
    CVEnumProperty target(nullptr, nullptr, kVDataBool);
    fill(target);
    ASSERT_EQ(target.SetCurSelById(id), 0u);
    VUInt32 index = 0;
    target.GetCurSel(&index);
    EXPECT_EQ(index, 2u);
}

// Blocks of 1, 3 and 8 bytes stored with SetPropertyData: every selection
// and value getter stays inside its output and the block.
TEST(PelorinWidthRule, SelectionGettersOnShortAndLongBlocks)
{
    const std::uint8_t block[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    for (VUInt32 length : {1u, 3u, 8u}) {
        SCOPED_TRACE(length);
        for (VDataType sub : {kVDataBool, kVDataEnumID64}) {
            CVEnumProperty e(nullptr, nullptr, sub);
            e.AddEnumString64("A", 1);
            e.AddEnumString64("B", 2);
            ASSERT_EQ(e.SetPropertyData(block, length), 0u);
            Guarded<VUInt32> index, id;
            Guarded<VInt64> wide, id64;
            EXPECT_EQ(e.GetCurSel(&index.value), 0u);
            EXPECT_EQ(index.value, 1u);
            EXPECT_EQ(e.GetCurSelId(&id.value), 0u);
            EXPECT_EQ(id.value, 2u);
            e.GetCurSel64(&wide.value);
            EXPECT_EQ(wide.value, 1);
            e.GetCurSelId64(&id64.value);
            EXPECT_EQ(id64.value, 1);
            VUInt32 bytes = 0;
            e.GetCurSelString(nullptr, &bytes);
            EXPECT_EQ(bytes, 2u);
            EXPECT_EQ(e.ChangeCurSelString(u"Bee"), 0u);
            EXPECT_TRUE(index.Intact() && id.Intact() && wide.Intact() && id64.Intact());
        }

        CVEnumLongProperty l(nullptr, nullptr);
        l.AddEnumLongValue(5);
        l.AddEnumLongValue(6);
        l.SetPropertyData(block, length);
        Guarded<VUInt32> index, value;
        l.GetCurSelIndex(&index.value);
        EXPECT_EQ(index.value, 1u);
        EXPECT_EQ(l.GetCurSelLongValue(&value.value), 0u);
        EXPECT_EQ(value.value, 6u);
        EXPECT_TRUE(index.Intact() && value.Intact());

        CVRatioProperty r(nullptr, nullptr);
        r.AddEnumString("4:3", 1);
        r.AddEnumString("16:9", 2);
        r.SetPropertyData(block, length);
        Guarded<VUInt32> sel, rid;
        r.GetCurSel(&sel.value);
        EXPECT_EQ(sel.value, 1u);
        r.GetCurSelId(&rid.value);
        EXPECT_EQ(rid.value, 2u);
        EXPECT_EQ(r.ChangeCurSelString(u"16/9"), 0u);
        EXPECT_TRUE(sel.Intact() && rid.Intact());

        CVExEnumProperty x(nullptr, nullptr);
        x.AddEnumStringAndSubData("A", 1, nullptr, 0);
        x.SetPropertyData(block, length);
        Guarded<VUInt32> xsel, xid;
        Guarded<double> sub, custom;
        VUInt32 size = 0;
        EXPECT_EQ(x.GetCurSel(&xsel.value), kVPropertyInvalidDataSize);
        EXPECT_EQ(x.GetCurSelId(&xid.value), kVPropertyDataInvalid);
        EXPECT_EQ(x.GetCurSelSubData(&sub.value, &size), kVPropertyInvalidDataSize);
        EXPECT_EQ(x.GetCustomData(&custom.value, &size), 0u);
        EXPECT_TRUE(xsel.Intact() && xid.Intact() && sub.Intact() && custom.Intact());

        auto* f = new CVFloatProperty("F", "", 0, 1, kVDataDouble, 0, 0, 0, 0, nullptr, nullptr);
        f->SetPropertyData(block, length);
        Guarded<double> fv;
        fv.value = 4.0;
        EXPECT_EQ(f->GetCurValue(&fv.value), length == 8 ? 0u : kVPropertyInvalidDataSize);
        EXPECT_EQ(fv.value, length == 8 ? 4.9e-324 : 4.0);
        EXPECT_TRUE(fv.Intact());
        f->Release();
    }
}
