/*
 * Pins what client code relies on in the callbacks class and the dialog interface. The first tests
 * call the default callbacks, partly through the abstract base, and compare reference counts
 * before and after a call to see that no reference is kept. Another derives a client class with a
 * single override and checks that other defaults still answer. The last two look at the binary
 * side: one searches the library's symbol table for the expected names, the other works out
 * virtual table positions from member pointers. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "QDR/Exceptions.h"
#include "TuneDeckTest.h"
#include "tunedeck/IQVTSettingsDlg.h"
#include "tunedeck/TuneDeckCallbacks.h"

namespace {

using tdtest::FakeModule;

// A counted object that only counts, to see references given back.
class Counted : public QDR::ObjectImpl<Counted, TranscodeCore::IPreset> {
public:
    // The overrides only make the class complete enough to create. No check here looks at what
    // they return.
    zereviz::UTF16String GetPresetName() override { return u"p"; }
    zereviz::UTF16String GetPresetIDString() override { return {}; }
    zereviz::UTF16String GetPresetComments() override { return {}; }
    zereviz::UTF16String GetPresetUserComments() override { return {}; }
    zereviz::UTF16String GetExporterName() override { return {}; }
    uint32_t GetExporterClassID() override { return 0; }
    uint32_t GetExporterFileType() override { return 0; }
    TranscodeCore::ExporterParamContainerRef GetExportParamContainer() override { return {}; }
    TranscodeCore::ExporterParamContainerRef GetFilterParamContainer() override { return {}; }
    TranscodeCore::ExporterParamContainerRef GetPostProcParamContainer() override { return {}; }
    bool GetCropState() override { return false; }
    int32_t GetCropType() override { return 0; }
    TranscodeCore::FilterRect GetCropRect() override { return {}; }
    bool GetDeinterlaceState() override { return false; }
    bool GetDoAudio() override { return false; }
    bool GetDoVideo() override { return false; }
    bool GetDoEmulation() override { return false; }
    zereviz::utility::Guid GetPresetID() override { return {}; }
    QDR::InterfaceRef<TranscodeCore::IPreset> Clone() override { return {}; }
    void SetPresetName(const zereviz::UTF16String&) override {}
    void SetPresetComments(const zereviz::UTF16String&) override {}
    void SetPresetUserComments(const zereviz::UTF16String&) override {}
    void SetContainerFlags(bool, bool) override {}
};

// The fifteen defaults of the exported class, through the interface.
TEST(CallbacksTest, DefaultsOfTheExportedClass)
{
    // Held by the abstract type, so each call goes through virtual dispatch as it would for a
    // caller that knows only the interface.
    std::unique_ptr<QVT::AbstractTuneDeckCallbacks> cb = std::make_unique<QVT::TuneDeckCallbacks>();
    EXPECT_EQ(cb->OnInit(nullptr), 0u);
    EXPECT_TRUE(cb->OnOK());
    cb->OnDialogClosing();
    EXPECT_TRUE(cb->OnSelectFormat(3, u"Format"));
    // A system preset and a user preset are both let through.
    EXPECT_TRUE(cb->AllowListNextPreset(0, true, u"System"));
    EXPECT_TRUE(cb->AllowListNextPreset(1, false, u"User"));
    EXPECT_EQ(cb->OnDeletePreset(2, u"User"), 1);
    EXPECT_TRUE(cb->OnListNextProperty(u"Param", nullptr));
    bool option = true;
    // The one listing callback here that declines by default, even though the option goes in as
    // true.
    EXPECT_FALSE(cb->OnListNextCodec(QVT::kMediaType_Video, u"codec", option));
    EXPECT_EQ(cb->OnCreateNewWriter(), 1);
    // All 32 bits set, so no category is masked out.
    EXPECT_EQ(cb->GetActiveCategories(), 0xFFFFFFFFu);
    EXPECT_EQ(cb->GetSelectedActiveCategory(4), 0xFFFFFFFFu);
    // The default doesn't pass the given text back, not even the part after the equals sign.
    EXPECT_EQ(cb->OnFetchErrorOrWarningMessage("$$$/Some/Key=Text"), u"");
    EXPECT_TRUE(cb->OnGetSourceXMP(qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero).empty());

    auto preset = QDR::MakeObject<Counted>();
    // The count is compared with its own earlier value, not with a fixed number, so the references
    // held by the test itself don't matter. A default that kept the preset would leave the count
    // higher.
    const uint32_t count = static_cast<Counted*>(preset.Get())->GetRefCount();
    EXPECT_TRUE(cb->AllowImportPreset(preset));
    EXPECT_EQ(static_cast<Counted*>(preset.Get())->GetRefCount(), count);
}

// The format list: a null module raises, a hidden one is left out and a
// shown one listed; the bool is never touched and the module's count comes
// back.
TEST(CallbacksTest, ListNextEncodingFormatFollowsHideInUI)
{
    QVT::TuneDeckCallbacks cb;
    bool option = true;
    // The null reference must raise before any module is asked whether it is hidden.
    EXPECT_THROW(cb.OnListNextEncodingFormat(nullptr, option), QDR::NullInterfaceException);
    struct Case {
        bool hidden;
        bool listed;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        // Both starting values are needed: a callback that always wrote false would go unnoticed
        // if the option only ever started as false.
        for (bool start : {false, true}) {
            // The last argument decides whether the module is hidden. Each pass makes a new
            // module, so a count left over from one pass can't affect the next.
            auto module = QDR::MakeObject<FakeModule>(true, true, false, c.hidden);
            const uint32_t count = static_cast<FakeModule*>(module.Get())->GetRefCount();
            option = start;
            EXPECT_EQ(cb.OnListNextEncodingFormat(module, option), c.listed);
            EXPECT_EQ(option, start);
            EXPECT_EQ(static_cast<FakeModule*>(module.Get())->GetRefCount(), count);
        }
    }
}

// A client class overriding OnOK only keeps every other default.
class RefusingCallbacks : public QVT::TuneDeckCallbacks {
public:
    bool OnOK() override { return false; }
};

TEST(CallbacksTest, ClientOverridesOnlyWhatItNeeds)
{
    // The override has to be reached through the base pointer, which is how it would be found when
    // the caller knows only the abstract type.
    std::unique_ptr<QVT::AbstractTuneDeckCallbacks> cb = std::make_unique<RefusingCallbacks>();
    EXPECT_FALSE(cb->OnOK());
    EXPECT_EQ(cb->GetActiveCategories(), 0xFFFFFFFFu);
    EXPECT_TRUE(cb->AllowListNextPreset(0, true, u"System"));
    bool option = false;
    // The module is made without the hidden argument and is expected to be listed.
    EXPECT_TRUE(cb->OnListNextEncodingFormat(QDR::MakeObject<FakeModule>(true, false, false), option));
}

// The library exports what clients link against.
TEST(CallbacksTest, LibraryExportsItsEntryPoints)
{
    // Asks nm for the dynamic symbols with C++ names demangled, and only those the library
    // defines, so that symbols it merely imports don't count. The quotes let the library's path
    // contain spaces.
    const std::string command = std::string(QVT_NM) + " -D -C --defined-only '" + QVT_TUNEDECK_LIBRARY + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // This catches only a pipe that couldn't be opened. If the shell can't run the command, the
    // output stays empty and every name below is reported as not found.
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // The buffer isn't null-terminated, so the number of bytes read is passed along. The loop ends
    // when a read returns nothing.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    // In nm's output a capital T marks a global symbol in the code section. A function emitted as
    // a weak symbol, as inline ones are, is listed with another letter and would not match. Names
    // ending in an open parenthesis leave the parameter types unchecked. A missing name doesn't
    // stop the loop, so one run reports them all.
    for (const char* name : {"QVT::TuneDeckCallbacks::TuneDeckCallbacks()",
                             "QVT::TuneDeckCallbacks::~TuneDeckCallbacks()",
                             "QVT::TuneDeckCallbacks::OnInit(",
                             "QVT::TuneDeckCallbacks::OnOK()",
                             "QVT::TuneDeckCallbacks::OnDialogClosing()",
                             "QVT::TuneDeckCallbacks::OnSelectFormat(",
                             "QVT::TuneDeckCallbacks::AllowListNextPreset(",
                             "QVT::TuneDeckCallbacks::AllowImportPreset(",
                             "QVT::TuneDeckCallbacks::OnDeletePreset(",
                             "QVT::TuneDeckCallbacks::OnListNextEncodingFormat(",
                             "QVT::TuneDeckCallbacks::OnListNextProperty(",
                             "QVT::TuneDeckCallbacks::OnListNextCodec(",
                             "QVT::TuneDeckCallbacks::OnCreateNewWriter()",
                             "QVT::TuneDeckCallbacks::GetActiveCategories()",
                             "QVT::TuneDeckCallbacks::GetSelectedActiveCategory(",
                             "QVT::TuneDeckCallbacks::OnFetchErrorOrWarningMessage",
                             "QVT::TuneDeckCallbacks::OnGetSourceXMP(",
                             "QVTUI::Initialize()",
                             "QVTUI::Terminate()",
                             "QVTUI::QVTMessageBox(",
                             "QVTUI::Dialogs::DisplaySaveAsDialog("})
        EXPECT_NE(out.find(std::string(" T ") + name), std::string::npos) << name;
}

// The dialog interface's slots, as the front end counts them (the four
// base operations first).
TEST(CallbacksTest, DialogInterfaceKeepsItsSlotOrder)
{
    // Compared with the identifier written out as text, so changing the interface's constant fails
    // here.
    EXPECT_EQ(QVT::IQVTSettingsDlg::kIID, *zereviz::utility::Guid::Parse("075E39B8-BDB9-4CBD-9690-6BDCE2607BC6"));
    // Pointer-to-member values of virtual functions hold 1 + the slot's byte
    // offset in the Itanium ABI.
    auto slot = [](auto member) {
        ptrdiff_t raw;
        // A member pointer is larger than one word in this ABI. Only the first word, which holds
        // the slot, is copied; the adjustment to the object pointer after it is left behind.
        std::memcpy(&raw, &member, sizeof raw);
        // With 8-byte pointers a raw value of 17 gives (17 - 1) / 8, which is slot 2.
        return (raw - 1) / static_cast<ptrdiff_t>(sizeof(void*));
    };
    // AddRef, Release and the destructor's two entries come first here, so
    // the interface's own slots count one further than the table's.
    const ptrdiff_t base = slot(&QVT::IQVTSettingsDlg::QueryInterface);
    // A distance of 1 means the slot directly after QueryInterface.
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::InitializeWithHostObjects) - base, 1);
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::GetSelectedPreset) - base, 3);
    // The checked slots are spread over the table, so a virtual function inserted or removed
    // between two of them shifts every later number. One added just after slot 15 would turn 29
    // into 30 and fail all the checks that follow, while one appended after slot 50 changes none.
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::GetIncludeXMP) - base, 15);
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::GetOutputFileName) - base, 29);
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::GetCuePoints) - base, 43);
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::SetSourceXMP) - base, 48);
    EXPECT_EQ(slot(&QVT::IQVTSettingsDlg::GetOutputNameChosen) - base, 50);
}

} // namespace
