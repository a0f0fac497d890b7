// A vault made in a separately built module, loaded from disk, read through
// the interfaces only.
#include <gtest/gtest.h>

#include "TestDoubles.h"
#include "qelcore/String.h"
#include "qvtfoundation/System.h"

using namespace Pelorin;
using namespace pelorin_test;

namespace {

extern "C" void NoteStatus(enumButtonClickStatus status, void* context) { *static_cast<VUInt32*>(context) = status; }

template <class T>
T* Face(IVProperty* p, const _VGUID& id)
{
    T* face = nullptr;
    EXPECT_EQ(p->QueryInterface(id, reinterpret_cast<void**>(&face)), 0u);
    return face;
}

TEST(PelorinSeam, VaultFromALoadedModule)
{
    const std::u16string path = zereviz::utility::UTF8to16(PELORIN_VAULT_MODULE);
    void* module = QVTLoadLibraryW(path.c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    using MakeVault = VResult (*)(IVServicesManager*, IVPropertyVault**);
    auto make = reinterpret_cast<MakeVault>(QVTGetProcAddress(module, "PelorinTestMakeVault"));
    ASSERT_NE(make, nullptr);

    CountingServices services;
    IVPropertyVault* vault = nullptr;
    ASSERT_EQ(make(&services, &vault), 0u);
    ASSERT_NE(vault, nullptr);
    VUInt32 count = 0;
    vault->GetPropertyInfoCount(&count);
    EXPECT_EQ(count, 4u);
    VUnicode version[8] = {};
    VUInt32 n = 0;
    vault->GetVersion(version, &n);
    EXPECT_EQ(std::u16string(version), u"2.1");

    IVProperty* p = nullptr;
    ASSERT_EQ(vault->GetPropertyInfoByName(u"Enabled", &p), 0u);
    auto* boolean = Face<IVBoolProperty>(p, IID_IVBoolProperty);
    unsigned char on = 0;
    boolean->GetCurValue(&on);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(SavedText(p), u"TRUE");
    boolean->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(101, &p), 0u);
    auto* integer = Face<IVLongProperty>(p, IID_IVLongProperty);
    VUInt32 v = 0, lo = 0;
    integer->GetCurValue(&v);
    integer->GetMinRange(&lo);
    EXPECT_EQ(static_cast<VInt32>(v), -10);
    EXPECT_EQ(static_cast<VInt32>(lo), -100);
    EXPECT_EQ(integer->SetCurValue(101), kVPropertyDataInvalid);
    EXPECT_EQ(SavedText(p), u"-10");
    EXPECT_EQ(FlagsOf(p), 9u);
    integer->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByIndex(2, &p), 0u);
    auto* group = Face<IVGroupProperty>(p, IID_IVGroupProperty);
    VUInt32 state = 0;
    group->GetGroupState(&state);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(SavedText(p), u"0300000001000000");
    group->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByIndex(3, &p), 0u);
    auto* button = Face<IVCmdButtonProperty>(p, IID_IVCmdButtonProperty);
    VUnicode caption[16] = {};
    n = 0;
    button->GetButtonCaption(nullptr, &n);
    EXPECT_EQ(n, 9u);
    button->GetButtonCaption(caption, &n);
    EXPECT_EQ(std::u16string(caption), u"Browse...");
    VUInt32 status = 0;
    EXPECT_EQ(button->ButtonClicked(NoteStatus, &status), 0u);
    EXPECT_EQ(status, 0x10u);
    button->Release();
    p->Release();

    EXPECT_GT(services.refs, 1u);
    vault->Release();
    EXPECT_EQ(services.refs, 1u);
    EXPECT_EQ(QVTUnloadLibrary(module), 0u);
}

// The host's reading of the choice and value properties made in a loaded
// module: data type first, then the interface that type names.
TEST(PelorinSeam, ChoiceAndValuePropertiesFromALoadedModule)
{
    const std::u16string path = zereviz::utility::UTF8to16(PELORIN_VAULT_MODULE);
    void* module = QVTLoadLibraryW(path.c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    using MakeVault = VResult (*)(IVServicesManager*, IVPropertyVault**);
    auto make = reinterpret_cast<MakeVault>(QVTGetProcAddress(module, "PelorinTestMakeChoiceVault"));
    ASSERT_NE(make, nullptr);
    CountingServices services;
    IVPropertyVault* vault = nullptr;
    ASSERT_EQ(make(&services, &vault), 0u);

    IVProperty* p = nullptr;
    VDataType type{};
    // An ID-mode enumeration read as every type-7 property is read.
    ASSERT_EQ(vault->GetPropertyInfoByID(200, &p), 0u);
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataStringEnum);
    auto* choice = Face<IVEnumProperty>(p, IID_IVEnumProperty);
    Guarded<VUInt32> index;
    EXPECT_EQ(choice->GetCurSel(&index.value), 0u);
    EXPECT_EQ(index.value, 7u);
    EXPECT_TRUE(index.Intact());
    VUInt32 count = 0, bytes = 0;
    choice->GetEnumCount(&count);
    EXPECT_EQ(count, 2u);
    choice->GetEnumString(1, nullptr, &bytes, nullptr);
    EXPECT_EQ(bytes, 12u);
    EXPECT_EQ(SavedText(p), u"21474836487");
    choice->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(201, &p), 0u);
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataLongEnum);
    auto* rate = Face<IVEnumLongProperty>(p, IID_IVEnumLongProperty);
    VUInt32 value = 0;
    rate->GetCurSelLongValue(&value);
    EXPECT_EQ(value, 48000u);
    EXPECT_EQ(rate->SetCurSelLongValue(44100), 0u);
    EXPECT_EQ(SavedText(p), u"44100");
    rate->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(202, &p), 0u);
    p->GetPropertyDataType(&type);
    EXPECT_EQ(type, kVDataExEnum);
    auto* size = Face<IVExEnumProperty>(p, IID_IVExEnumProperty);
    VUInt32 sub = 0, subSize = 0;
    ASSERT_EQ(size->GetCurSelSubData(&sub, &subSize), 0u);
    EXPECT_EQ(sub, 640u);
    EXPECT_EQ(Narrow(SavedText(p)), "1C000000030000000400000002000000020000000100000080020000");
    size->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(203, &p), 0u);
    auto* gain = Face<IVFloatProperty>(p, IID_IVFloatProperty);
    double level = 0;
    gain->GetCurValue(&level);
    EXPECT_EQ(level, 2.5);
    EXPECT_EQ(gain->SetCurValue(6.0000005), 0u);
    EXPECT_EQ(SavedText(p), u"6.00");
    EXPECT_EQ(LoadSaved(p, u"-7"), kVPropertyDataInvalid);
    gain->Release();
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(204, &p), 0u);
    EXPECT_EQ(SavedText(p), u"3#64#27");
    p->Release();

    ASSERT_EQ(vault->GetPropertyInfoByID(205, &p), 0u);
    auto* title = Face<IVWStringProperty>(p, IID_IVWStringProperty);
    bytes = 0;
    title->GetCurString(nullptr, &bytes);
    EXPECT_EQ(bytes, 14u);
    EXPECT_EQ(LoadSaved(p, u"Clip #2"), 0u);
    VUnicode text[8] = {};
    title->GetCurString(text, &bytes);
    EXPECT_EQ(std::u16string(text), u"Clip #2");
    title->Release();
    p->Release();

    vault->Release();
    EXPECT_EQ(services.refs, 1u);
    EXPECT_EQ(QVTUnloadLibrary(module), 0u);
}

} // namespace
