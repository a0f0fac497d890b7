// The metadata-service manager: its initial state, signing out and in,
// project selection and its message, the non-blocking project list.
#include <gtest/gtest.h>

#include <thread>

#include "QDR/UILoop.h"
#include "appground/Preferences.h"
#include "transcodecore/SkyloomManager.h"

namespace {

using namespace TranscodeCore;

struct Seen : QDR::Listener {
    int messages = 0;
    void HandleMessage(const QDR::Message& m) override
    {
        if (SkyloomDefaultProjectUpdatedMessage::Matches(m))
            ++messages;
    }
};

TEST(SkyloomManagerTest, StateProjectsAndMessage)
{
    [[maybe_unused]] QDR::UILoop loop;
    ISkyloomManagerRef manager = GetSkyloomManager();
    ASSERT_TRUE(manager);
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_FALSE(manager->IsLinkEnabled());
    EXPECT_TRUE(manager->GetProjects().empty());
    EXPECT_EQ(manager->GetCurrentProjectIndex(), 0u);
    EXPECT_EQ(manager->UploadMetadata(u"/out/x.mp4", SkyloomProject()), 0);
    Seen seen;
    manager->AddListener(&seen);
    manager->SelectProject(0);
    QDR::UILoop::RunUntilIdle();
    EXPECT_EQ(seen.messages, 0);

    manager->SetLoggedIn(false);
    manager->SetLoggedIn(false);
    EXPECT_FALSE(manager->IsLoggedIn());
    EXPECT_EQ(manager->GetProjects().size(), 2u);
    manager->SelectProject(1);
    manager->SelectProject(1);
    manager->SelectProject(2);
    EXPECT_EQ(seen.messages, 0); // delivered later, on the UI loop
    QDR::UILoop::RunUntilIdle();
    EXPECT_EQ(seen.messages, 2);
    EXPECT_EQ(manager->GetCurrentProjectIndex(), 1u);

    // Another thread holding the lock: the list reads as empty at once.
    size_t whileHeld = 99;
    WithSkyloomLockHeldForTesting([&] {
        std::thread reader([&] { whileHeld = manager->GetProjects().size(); });
        reader.join();
    });
    EXPECT_EQ(whileHeld, 0u);

    manager->SetLoggedIn(true);
    EXPECT_TRUE(manager->GetProjects().empty());
    manager->RemoveListener(&seen);

    // After the last release the next manager starts afresh.
    manager->SetLoggedIn(false);
    manager = nullptr;
    manager = GetSkyloomManager();
    EXPECT_TRUE(manager->IsLoggedIn());
    EXPECT_TRUE(manager->GetProjects().empty());
}

// The link preference is read when signing out.
TEST(SkyloomManagerTest, LinkPreference)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    ASSERT_TRUE(prefs.SetValue(kPrefEnableLinktoSkyloom, true));
    ISkyloomManagerRef manager = GetSkyloomManager();
    manager->SetLoggedIn(false);
    EXPECT_TRUE(manager->IsLinkEnabled());
    prefs.SetValue(kPrefEnableLinktoSkyloom, false);
    manager->SetLoggedIn(true);
    EXPECT_FALSE(manager->IsLinkEnabled());
}

} // namespace
