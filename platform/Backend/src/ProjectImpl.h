// The Backend object's media services: open projects, file preparation and
// the media-cache settings.
#pragma once

#include <map>
#include <mutex>

#include "BE/Project.h"
#include "QDR/ClassFactory.h"

namespace BE::detail {

class BackendServices {
public:
    explicit BackendServices(IPropertyMap* prefs);
    ~BackendServices();
    QDR::Result CreateProject(QDR::InterfaceRef<IProject>& out, const zereviz::UTF16String& name,
                              const QDR::InterfaceRef<IProjectSettings>& settings);
    QDR::Result CloseProject(const zereviz::UTF16String& name);
    QDR::InterfaceRef<IProject> GetProject(const zereviz::UTF16String& name);

    QDR::InterfaceRef<IFilePreparation> mFilePreparation;
    QDR::InterfaceRef<IMediaCacheSettings> mMediaCache;

private:
    std::mutex mMutex;
    std::map<zereviz::UTF16String, QDR::InterfaceRef<IProject>> mProjects;
};

void RegisterProjectClasses();
void UnregisterProjectClasses();
void CreateCompoundActionInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
void CreateExecutorInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);
void CreateSourceFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out);

} // namespace BE::detail
