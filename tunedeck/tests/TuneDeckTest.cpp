/*
 * Gives each test a fresh temporary home folder through QVT_HOME and removes it afterwards, and
 * opens and closes a toolkit window for views.
 */
#include "TuneDeckTest.h"

#include <cstdlib>
#include <random>

#include "appground/Preferences.h"

namespace tdtest {

void TuneDeckTest::SetUp()
{
    qelui::testing::UIDriver::Reset();
    std::random_device random;
    mHome = std::filesystem::temp_directory_path() /
            ("tunedeck-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(mHome);
    ::setenv("QVT_HOME", mHome.c_str(), 1);
    // Cleared so that values inherited from the surrounding environment cannot reach a test.
    for (const char* name : {"QVT_PREFS_DIR", "QVT_REGISTRY_DIR", "QVT_GLOBAL_PREFS_DIR", "QVT_USER_DOCS_DIR"})
        ::unsetenv(name);
}

void TuneDeckTest::TearDown()
{
    QVT::foundation::CPreferences::DestroyInstance();
    // With an error code, a removal that fails does not throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(mHome, ec);
}

Window::Window(float width, float height) : window(new qelui::ui::OS_Window("w"))
{
    window->UI_SetLocalRectF({0, 0, width, height});
    window->Open();
}

Window::~Window() { window->CloseWindow(); }

std::string Narrow(const std::u16string& s) { return zereviz::utility::UTF16to8(s); }

} // namespace tdtest
