// The application preferences: one process-wide property list, loaded from
// "QVTPrefs.xml" in the preferences folder on first use, kept in memory and
// saved when the foundation stops. Every value lives in the section "QVT".
#pragma once

#include <cstdint>
#include <mutex>

#include "appground/PreferenceKeys.h"
#include "qelcore/PropList.h"
#include "qelcore/String.h"

namespace QVT::foundation {

class CPreferences {
public:
    // Creates and loads the object on the first call; on the first run the
    // file is written with the defaults at once.
    static CPreferences& GetInstance();
    // Destroys the object (saving the file) so the next GetInstance loads
    // it again. Called by the foundation's last Terminate.
    static void DestroyInstance();
    // Whether the object exists.
    static bool HasInstance();

    // Saves the list to "QVTPrefs.xml"; a failed save keeps the old file.
    virtual ~CPreferences();

    // Empties the list and deletes the application's preferences folder.
    // Always 0.
    int32_t ClearPreferences();

    // The main window's rectangle; false (and 100, 100, 909, 735) without a
    // stored one. A stored rectangle may lack keys: they keep the default.
    bool GetWindowPos(int& left, int& top, int& right, int& bottom);
    bool SetWindowPos(int left, int top, int right, int bottom);
    // The export-settings window; defaults 0, 0, 1151, 686.
    bool GetSettingsWindowPos(int& left, int& top, int& right, int& bottom);
    bool SetSettingsWindowPos(int left, int top, int right, int bottom);

    // Every read and write holds the object's lock, so threads may share it.
    // Typed reads of the "QVT" section: false, `value` untouched, when the
    // section or a value of that kind under the key is missing. The section
    // is looked up, never made.
    template <class T>
    bool GetValue(const char* key, T& value)
    {
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mAppSection)
            mAppSection = mPropList.FindSubList(prefs::kAppSection);
        return mAppSection && mAppSection->GetValue(key, value);
    }
    // Typed writes: make the section when missing; false only when there is
    // still none.
    template <class T>
    bool SetValue(const char* key, const T& value)
    {
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mAppSection)
            mAppSection = mPropList.CreateSubList(prefs::kAppSection);
        if (!mAppSection)
            return false;
        mAppSection->SetValue(key, value);
        return true;
    }

    bool GetBoolValue(const char* key, bool& value) { return GetValue(key, value); }
    // The two integer kinds ("Int" and "Long") are read by either integer
    // getter when the stored number fits the type asked for: readers differ
    // in the kind they expect of one key, writers keep the kind they name.
    bool GetIntValue(const char* key, int32_t& value)
    {
        int64_t stored = 0;
        if (!GetAnyInteger(key, stored) || stored < INT32_MIN || stored > INT32_MAX)
            return false;
        value = static_cast<int32_t>(stored);
        return true;
    }
    bool GetDoubleValue(const char* key, double& value) { return GetValue(key, value); }
    bool GetStringValue(const char* key, zereviz::UTF16String& value) { return GetValue(key, value); }
    bool GetUShortValue(const char* key, uint16_t& value) { return GetValue(key, value); }
    // An unsigned 32-bit value, stored as the "Long" kind.
    bool GetULongValue(const char* key, uint32_t& value)
    {
        int64_t stored = 0;
        if (!GetAnyInteger(key, stored) || stored < 0 || stored > int64_t(UINT32_MAX))
            return false;
        value = static_cast<uint32_t>(stored);
        return true;
    }

    bool SetBoolValue(const char* key, bool value) { return SetValue(key, value); }
    bool SetIntValue(const char* key, int32_t value) { return SetValue(key, value); }
    bool SetDoubleValue(const char* key, double value) { return SetValue(key, value); }
    bool SetStringValue(const char* key, const zereviz::UTF16String& value) { return SetValue(key, value); }
    bool SetUShortValue(const char* key, uint16_t value) { return SetValue(key, value); }
    bool SetULongValue(const char* key, uint32_t value) { return SetValue(key, static_cast<long>(value)); }

    // Floats are kept in the list's double kind, so the file keeps its form;
    // a read answers true only for a value of that kind.
    bool GetFloatValue(const char* key, float& value)
    {
        double stored = 0;
        if (!GetValue(key, stored))
            return false;
        value = static_cast<float>(stored);
        return true;
    }
    bool SetFloatValue(const char* key, float value) { return SetValue(key, static_cast<double>(value)); }

    // A named child node of the "QVT" section ("ColumnWidths"): reads look
    // the section and the node up, never make them, and answer false when
    // either or a value of that kind is missing; writes make both when
    // missing and answer false only when a node cannot be made.
    template <class T>
    bool GetChildValue(const char* child, const char* key, T& value)
    {
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mAppSection)
            mAppSection = mPropList.FindSubList(prefs::kAppSection);
        const zereviz::proplist::PropList* node = mAppSection ? mAppSection->FindSubList(child) : nullptr;
        return node && node->GetValue(key, value);
    }
    template <class T>
    bool SetChildValue(const char* child, const char* key, const T& value)
    {
        const std::lock_guard<std::recursive_mutex> hold(mLock);
        if (!mAppSection)
            mAppSection = mPropList.CreateSubList(prefs::kAppSection);
        zereviz::proplist::PropList* node = mAppSection ? mAppSection->CreateSubList(child) : nullptr;
        if (!node)
            return false;
        node->SetValue(key, value);
        return true;
    }
    bool GetChildFloatValue(const char* child, const char* key, float& value)
    {
        double stored = 0;
        if (!GetChildValue(child, key, stored))
            return false;
        value = static_cast<float>(stored);
        return true;
    }
    bool SetChildFloatValue(const char* child, const char* key, float value)
    {
        return SetChildValue(child, key, static_cast<double>(value));
    }
    // The whole list, for tests and diagnostics.
    const zereviz::proplist::PropList& GetPropList() const { return mPropList; }

private:
    bool GetAnyInteger(const char* key, int64_t& value)
    {
        int32_t asInt = 0;
        long asLong = 0;
        if (GetValue(key, asInt))
            value = asInt;
        else if (GetValue(key, asLong))
            value = asLong;
        else
            return false;
        return true;
    }

    CPreferences();
    CPreferences(const CPreferences&) = delete;
    CPreferences& operator=(const CPreferences&) = delete;

    bool GetWindowRect(const char* section, int defaults[4], int& left, int& top, int& right, int& bottom);
    bool SetWindowRect(const char* section, int left, int top, int right, int bottom);

    // Engine threads read the preferences while the window writes them.
    std::recursive_mutex mLock;
    zereviz::proplist::PropList mPropList;
    zereviz::proplist::PropList* mAppSection = nullptr;
};

// Brings "CacheSideBySideKey" and the Backend's side-by-side preference into
// line: the Backend's value wins; without one it gets ours. Throws
// QDR::NullInterfaceException when the Backend or its preferences are
// missing.
void SyncCacheSideBySideKey();

} // namespace QVT::foundation
