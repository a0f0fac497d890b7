// The process-wide keeper of the link to the online metadata service. No
// service is reached here: projects carry no data and uploading does
// nothing; what other libraries observe is the state, the lock and the
// project-changed message.
#pragma once

#include <functional>
#include <vector>

#include "QDR/Listener.h"
#include "QDR/Message.h"
#include "qelcore/String.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

// One project of the service; it holds nothing, so its identifier is empty.
struct SkyloomProject {
    SkyloomProject() = default;
    SkyloomProject(const zereviz::UTF16String&, const zereviz::UTF16String&) {}
    zereviz::UTF16String GetIdentifier() const { return {}; }
};

class TRANSCODECORE_EXPORT SkyloomDefaultProjectUpdatedMessage
    : public QDR::MessageImpl<SkyloomDefaultProjectUpdatedMessage> {};
// The service's project list changed (nothing here sends it: the list
// never changes).
class TRANSCODECORE_EXPORT SkyloomProjectsUpdatedMessage : public QDR::MessageImpl<SkyloomProjectsUpdatedMessage> {};

// The batch library's IsNotLoggedIn / SetNotLoggedIn are slots 6 IsLoggedIn
// and 7 SetLoggedIn (true at construction).
class ISkyloomManager : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISkyloomManager;
    virtual int32_t GetServiceState() = 0;                                                        // 4
    virtual std::vector<SkyloomProject> GetProjects() = 0;                                        // 5
    virtual bool IsLoggedIn() = 0;                                                                // 6
    virtual void SetLoggedIn(bool loggedIn) = 0;                                                  // 7
    virtual bool IsLinkEnabled() = 0;                                                             // 8
    virtual void SetLinkEnabled(bool on) = 0;                                                     // 9
    virtual uint32_t GetCurrentProjectIndex() = 0;                                                // 10
    virtual SkyloomProject& GetCurrentProject(SkyloomProject& project) = 0;                       // 11
    virtual SkyloomProject& GetDisabledProject(SkyloomProject& project) = 0;                      // 12
    virtual void SelectProject(uint32_t index) = 0;                                               // 13
    virtual int32_t UploadMetadata(zereviz::UTF16String path, const SkyloomProject& project) = 0; // 14
    virtual void AddListener(QDR::Listener* listener) = 0;                                        // 15
    virtual void RemoveListener(QDR::Listener* listener) = 0;                                     // 16
    virtual QDR::InterfaceRef<ISkyloomManager> GetSelfRef() = 0;                                  // 17
};
using ISkyloomManagerRef = QDR::InterfaceRef<ISkyloomManager>;

TRANSCODECORE_EXPORT ISkyloomManagerRef GetSkyloomManager();
// The class factory's creator for kSkyloomManagerClassID.
TRANSCODECORE_EXPORT void CreateSkyloomManagerInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
// For tests: runs `call` while the manager's lock is held.
TRANSCODECORE_EXPORT void WithSkyloomLockHeldForTesting(const std::function<void()>& call);

} // namespace TranscodeCore
