// The preference pages' fixture: empty preferences, a usage-logging
// service that keeps the pairs it is given, and the page's parent.
#pragma once

#include "QueueViewSupport.h"

#include <filesystem>

#include "FrontendConstants.h"
#include "QDR/ClassFactory.h"
#include "UsageRecorder.h"
#include "appground/Preferences.h"

namespace qstest {

class PreferencePageTest : public QueueViewTest {
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // Every page test starts from empty preferences.
        Prefs().ClearPreferences();
        UsageRecorder::Pairs().clear();
        QDR::ClassFactory::RegisterQDRClass(QVT::Frontend::kUsageLoggingClassID, "kUsageLoggingClassID",
                                            "UsageRecorder", &UsageRecorder::Create, &QDR::QDRGetClassCategories);
    }
    void TearDown() override
    {
        QDR::ClassFactory::UnregisterQDRClass(QVT::Frontend::kUsageLoggingClassID);
        UsageRecorder::Pairs().clear();
        QueueViewTest::TearDown();
    }
    static QVT::foundation::CPreferences& Prefs() { return QVT::foundation::CPreferences::GetInstance(); }
    qelui::ui::UI_Node* Parent() { return mSlots->Window(); }
    // The saved preferences file, found under the preferences folder.
    static std::filesystem::path PrefsFile()
    {
        const char* root = std::getenv("QVT_PREFS_DIR");
        if (!root)
            return {};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename() == "QVTPrefs.xml")
                return entry.path();
        return {};
    }
    template <class T>
    static T Stored(const char* key, T fallback)
    {
        Prefs().GetValue(key, fallback);
        return fallback;
    }
};

} // namespace qstest
