// Requesters outside the system as the dialogs see them: each implements
// its data-exchange interface over plain state and records the calls that
// write or prepare something, in order.
#pragma once

#include <string>
#include <vector>

#include "QDR/Directory.h"
#include "framewellui/RequesterDataExchanges.h"
#include "qelcore/String.h"
#include "qelui/testing/StrictUIFixture.h"

namespace frwtest {

// A strict UI test whose dialogs read the build's own layout scripts.
class BuiltScriptsFixture : public qelui::testing::StrictUIFixture {
protected:
    // The base fixture is set up first, then the build's script folder is registered.
    // FRAMEWELLUI_SCRIPTS_DIR has to be defined by the build as UTF-8 text.
    void SetUp() override
    {
        StrictUIFixture::SetUp();
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                                  zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the directory entry is written again while the base fixture is
        // still up.
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", u"");
        StrictUIFixture::TearDown();
    }
};

// The call logs hold UTF-8, so UTF-16 values pass through here before they are logged or compared.
inline std::string Narrow(const zereviz::UTF16String& text) { return zereviz::utility::UTF16to8(text); }

// Counting and the interface lookup, shared by the fixtures; they live on
// the test's stack.
template <class Interface>
class Requester : public Interface {
public:
    // The count never frees the object. It starts at 1, so a test can look for that value again to
    // check that references were balanced.
    uint32_t AddRef() override { return ++count; }
    uint32_t Release() override { return --count; }
    // Sets the output on both paths: the object with one more reference for the two known ids,
    // null for others.
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (iid == Interface::kIID || iid == QDR::QDRUnknown::kIID) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return QDR::kSuccess;
        }
        *out = nullptr;
        return QDR::kResultNotSupported;
    }
    // The reference points at this object, so the requester must outlive every holder of it.
    QDR::InterfaceRef<QDR::QDRUnknown> Ref() { return QDR::InterfaceRef<QDR::QDRUnknown>(this); }

    uint32_t count = 1;
    // One log for all methods, so a test can compare the order of calls across them and not just
    // their number.
    std::vector<std::string> calls;
};

// Unlike the other two requesters, this one logs its getter as well, so reads appear in the
// expected sequence.
class DPXRequester final : public Requester<Frw::UI::IImporterDPXPrefsDialogDataExchange> {
public:
    void SetSettings(const Frw::UI::DPXImportSettings* s) override
    {
        calls.push_back("SetSettings");
        // Copies the whole struct, so the caller's may go away afterwards. The pointer must not be
        // null.
        settings = *s;
    }
    void GetSettings(Frw::UI::DPXImportSettings* s) override
    {
        calls.push_back("GetSettings");
        *s = settings;
    }
    // Leaves settings as the last SetSettings call put them.
    void Cancel() override { calls.push_back("Cancel"); }

    Frw::UI::DPXImportSettings settings{};
};

// Setters take effect at once and are logged as name and value, while getters leave no entry.
// Accepting or cancelling is merely logged, so cancelling does not restore earlier values.
class PlayerRequester final : public Requester<Frw::UI::IPlayerFramewellSettingsDialogDataExchange> {
public:
    void BeginSettingsDialog(bool begin) override { calls.push_back("BeginSettingsDialog(" + B(begin) + ")"); }
    // Returns false past the end, which lets a caller list the names without a count: with the
    // initial three entries, indexes 0 to 2 succeed and 3 fails.
    bool GetExternalDeviceName(int32_t i, zereviz::UTF16String& name) override
    {
        return Name(externalDevices, i, name);
    }
    bool GetExportDeviceName(int32_t i, zereviz::UTF16String& name) override { return Name(exportDevices, i, name); }
    void Unused7() override { calls.push_back("Unused7"); }
    bool IsExternalAudioDisabled(int32_t device) override
    {
        // The sign is tested before the cast, which would turn -1 into a huge index. A device
        // outside the list counts as not disabled.
        return device >= 0 && size_t(device) < audioDisabled.size() && audioDisabled[size_t(device)];
    }
    int32_t GetExternalDevice() override { return externalDevice; }
    void SetExternalDevice(int32_t v) override { Set("SetExternalDevice", externalDevice, v); }
    int32_t GetExportDevice() override { return exportDevice; }
    void SetExportDevice(int32_t v) override { Set("SetExportDevice", exportDevice, v); }
    int32_t GetAspectRatioCorrection() override { return aspect; }
    void SetAspectRatioCorrection(int32_t v) override { Set("SetAspectRatioCorrection", aspect, v); }
    bool GetBackgroundDisable() override { return backgroundDisable; }
    void SetBackgroundDisable(bool v) override { Set("SetBackgroundDisable", backgroundDisable, v); }
    bool GetDesktopVideo() override { return desktopVideo; }
    void SetDesktopVideo(bool v) override { Set("SetDesktopVideo", desktopVideo, v); }
    bool GetInterlacedFrame() override { return interlaced; }
    void SetInterlacedFrame(bool v) override { Set("SetInterlacedFrame", interlaced, v); }
    bool GetDesktopAudio() override { return desktopAudio; }
    void SetDesktopAudio(bool v) override { Set("SetDesktopAudio", desktopAudio, v); }
    void AcceptSettings() override { calls.push_back("AcceptSettings"); }
    void CancelSettings() override { calls.push_back("CancelSettings"); }

    std::vector<zereviz::UTF16String> externalDevices{u"", u"Deck A", u"Deck B"}, exportDevices{u"", u"Tape"};
    // Runs parallel to externalDevices, so "Deck B" at index 2 is the one without audio. Change
    // both lists together.
    std::vector<bool> audioDisabled{false, false, true};
    int32_t externalDevice = 0, exportDevice = 0, aspect = 0;
    bool backgroundDisable = false, desktopVideo = false, interlaced = false, desktopAudio = true;

private:
    // Gives the same text as the int conversion in Set, so all flags read as 1 or 0 in the log.
    static std::string B(bool v) { return v ? "1" : "0"; }
    static bool Name(const std::vector<zereviz::UTF16String>& list, int32_t i, zereviz::UTF16String& name)
    {
        // On failure name keeps whatever the caller had in it.
        if (i < 0 || size_t(i) >= list.size())
            return false;
        name = list[size_t(i)];
        return true;
    }
    // The field and the value must have the same type, since T is deduced from both.
    template <class T>
    void Set(const char* what, T& field, T v)
    {
        // Logged even when the value does not change. The int conversion covers flags too:
        // SetDesktopVideo(true) gives "SetDesktopVideo(1)".
        calls.push_back(std::string(what) + "(" + std::to_string(int(v)) + ")");
        field = v;
    }
};

// Standards, brands and types are listed by index but selected by name. The setters do not check a
// name against its list, so a test can also start from a selection that is not listed.
class DeviceControlRequester final : public Requester<Frw::UI::IFWDeviceControlDialogDataExchange> {
public:
    using S = zereviz::UTF16String;
    void SetCancelled(bool v) override { calls.push_back(std::string("SetCancelled(") + (v ? "1" : "0") + ")"); }
    // The unused slots here leave no trace, so a test cannot notice a call to them.
    void Unused5() override {}
    void Unused6() override {}
    void Unused7() override {}
    int32_t GetVideoStandardCount() override { return int32_t(standards.size()); }
    // A bad index throws std::out_of_range instead of reporting failure as the player's name
    // lookup does. A negative one becomes a huge size_t and throws as well.
    S GetVideoStandardName(int32_t i) override { return standards.at(size_t(i)); }
    void Unused10() override {}
    void Unused11() override {}
    int32_t GetDeviceTypeCount() override { return int32_t(types.size()); }
    S GetDeviceTypeName(int32_t i) override { return types.at(size_t(i)); }
    void Unused14() override {}
    void Unused15() override {}
    int32_t GetDeviceBrandCount() override { return int32_t(brands.size()); }
    S GetDeviceBrandName(int32_t i) override { return brands.at(size_t(i)); }
    void Unused18() override {}
    // Set by the test through the status field; no method here changes it.
    int32_t GetDeviceStatus() override { return status; }
    void SetTimecodeFormat(int32_t v) override
    {
        calls.push_back("SetTimecodeFormat(" + std::to_string(v) + ")");
        timecode = v;
    }
    int32_t GetTimecodeFormat() override { return timecode; }
    void Unused22() override {}
    void Unused23() override {}
    void SetVideoStandard(S v) override { Set("SetVideoStandard", standard, v); }
    S GetVideoStandard() override { return standard; }
    void SetDeviceBrand(S v) override { Set("SetDeviceBrand", brand, v); }
    S GetDeviceBrand() override { return brand; }
    void SetDeviceType(S v) override { Set("SetDeviceType", type, v); }
    S GetDeviceType() override { return type; }
    // The three update calls are logged but leave the lists alone. A test that needs different
    // entries after an update has to change the vectors itself.
    void UpdateVideoStandards() override { calls.push_back("UpdateVideoStandards"); }
    void UpdateDeviceBrands(int32_t s) override { calls.push_back("UpdateDeviceBrands(" + std::to_string(s) + ")"); }
    void UpdateDeviceTypes(int32_t s, int32_t b) override
    {
        // Both arguments go into one entry, so a call with 1 and 0 reads "UpdateDeviceTypes(1,0)".
        calls.push_back("UpdateDeviceTypes(" + std::to_string(s) + "," + std::to_string(b) + ")");
    }

    std::vector<S> standards{u"NTSC", u"PAL", u"HD"}, brands{u"Acme", u"Brio"}, types{u"Deck", u"Camera"};
    // Brand and type start on the second entry of their lists, so a dialog that simply picks the
    // first one gives a different result. The standard starts on the first.
    S standard = u"NTSC", brand = u"Brio", type = u"Camera";
    int32_t status = 0, timecode = 1;

private:
    void Set(const char* what, S& field, const S& v)
    {
        // Logs the name itself, for example "SetVideoStandard(PAL)", and does so even if it was
        // already selected.
        calls.push_back(std::string(what) + "(" + Narrow(v) + ")");
        field = v;
    }
};

} // namespace frwtest
