// The metadata-service manager over the process-wide shared instance.
#include "transcodecore/SkyloomManager.h"

#include "QDR/CriticalSection.h"
#include "QDR/StaticSingleton.h"
#include "QDR/Station.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"

namespace TranscodeCore {

namespace {

// Keeps the login flag, the link switch, the project list and the selected index behind one shared
// instance, whose reference count lives in StaticSingleton. mLock guards the list and the index,
// while the two flags are atomic so that they can be read without it. SetLoggedIn reshapes the
// list and the link switch together, and SelectProject announces a new index to the listeners
// registered on mStation. The station lives exactly as long as the object. GetServiceState and
// UploadMetadata do no work and answer 0.
class SkyloomManager final : public ISkyloomManager {
public:
    using Singleton = QDR::StaticSingleton<SkyloomManager, &GetSingletonLock>;

    SkyloomManager() : mStation(QDR::StationRegistry::RegisterUniqueStation()) {}
    ~SkyloomManager() { QDR::StationRegistry::DisposeStation(mStation); }

    uint32_t AddRef() override { return Singleton::AddRef(); }
    uint32_t Release() override { return Singleton::Release(); }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        if (iid == ISkyloomManager::kIID || iid == QDR::QDRUnknown::kIID) {
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            *out = static_cast<ISkyloomManager*>(this);
            return QDR::kSuccess;
        }
        *out = nullptr;
        return int32_t(0xA00A0001);
    }

    int32_t GetServiceState() override { return 0; }
    std::vector<SkyloomProject> GetProjects() override
    {
        // Never blocks: a list being changed reads as empty.
        if (!mLock.TryEnter())
            return {};
        // The caller gets a copy, so it can walk the list after the lock is gone.
        std::vector<SkyloomProject> copy = mProjects;
        mLock.Leave();
        return copy;
    }
    bool IsLoggedIn() override { return mLoggedIn.load(); }
    void SetLoggedIn(bool loggedIn) override
    {
        QDR::CriticalSectionLock lock(mLock);
        if (loggedIn) {
            mProjects.clear();
            mLinkEnabled = false;
        } else {
            mProjects.emplace_back(
                zereviz::config::Localize("$$$/TranscodeCore/Skyloom/NotLoggedInProjectName=Not Logged In"),
                u"NotLoggedInISOCODE");
            // When GetValue answers false, mLinkEnabled keeps its earlier value instead of falling
            // back to this local.
            bool enabled = false;
            if (QVT::foundation::CPreferences::GetInstance().GetValue(kPrefEnableLinktoSkyloom, enabled))
                mLinkEnabled = enabled;
        }
        mLoggedIn = loggedIn;
    }
    bool IsLinkEnabled() override { return mLinkEnabled.load(); }
    void SetLinkEnabled(bool on) override
    {
        QDR::CriticalSectionLock lock(mLock);
        mLinkEnabled = on;
    }
    uint32_t GetCurrentProjectIndex() override
    {
        QDR::CriticalSectionLock lock(mLock);
        return mCurrentProject;
    }
    SkyloomProject& GetCurrentProject(SkyloomProject& project) override
    {
        QDR::CriticalSectionLock lock(mLock);
        // Runs with mLock held, which works because GetDisabledProject takes no lock itself. With
        // the link on, project goes back as the caller filled it.
        if (!mLinkEnabled)
            GetDisabledProject(project);
        return project;
    }
    SkyloomProject& GetDisabledProject(SkyloomProject& project) override
    {
        project = SkyloomProject(zereviz::config::Localize("$$$/TranscodeCore/Skyloom/DisabledProjectName=Disabled"),
                                 u"DisabledISOCODE");
        return project;
    }
    void SelectProject(uint32_t index) override
    {
        QDR::CriticalSectionLock lock(mLock);
        // An empty list rejects every index. A rejected index changes nothing and posts no
        // message.
        if (index >= mProjects.size())
            return;
        mCurrentProject = index;
        // Posted even when the same index is selected again.
        QDR::StationUtils::PostMessageToUIThread(mStation, SkyloomDefaultProjectUpdatedMessage(), false);
    }
    int32_t UploadMetadata(zereviz::UTF16String, const SkyloomProject&) override { return 0; }
    void AddListener(QDR::Listener* listener) override { QDR::StationUtils::AddListener(mStation, listener); }
    void RemoveListener(QDR::Listener* listener) override { QDR::StationUtils::RemoveListener(mStation, listener); }
    ISkyloomManagerRef GetSelfRef() override { return ISkyloomManagerRef(this); }

    // Public so that WithSkyloomLockHeldForTesting can hold it from outside the class.
    QDR::CriticalSection mLock;

private:
    std::vector<SkyloomProject> mProjects;
    uint32_t mCurrentProject = 0;
    std::atomic<bool> mLinkEnabled{false};
    std::atomic<bool> mLoggedIn{true};
    QDR::StationID mStation;
};

} // namespace

ISkyloomManagerRef GetSkyloomManager() { return SkyloomManager::Singleton::Get<ISkyloomManager>(); }

void CreateSkyloomManagerInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(GetSkyloomManager().Get_NoThrow());
}

void WithSkyloomLockHeldForTesting(const std::function<void()>& call)
{
    // Fetched as the concrete class, since mLock is not reached through the interface. While call
    // runs, GetProjects on another thread returns an empty list and the locking setters wait.
    auto manager = SkyloomManager::Singleton::Get<SkyloomManager>();
    QDR::CriticalSectionLock lock(manager->mLock);
    call();
}

} // namespace TranscodeCore
