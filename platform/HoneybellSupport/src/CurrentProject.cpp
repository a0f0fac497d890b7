#include "HoneybellSupport/CurrentProject.h"

#include <mutex>
#include <utility>

namespace Zq {
namespace {

std::mutex sProjectLock;
QDR::InterfaceRef<QDR::QDRUnknown>* sProject = nullptr;

} // namespace

QDR::InterfaceRef<QDR::QDRUnknown> GetCurrentProject()
{
    std::lock_guard guard(sProjectLock);
    return sProject != nullptr ? *sProject : QDR::InterfaceRef<QDR::QDRUnknown>();
}

void SetCurrentProject(const QDR::InterfaceRef<QDR::QDRUnknown>& project)
{
    QDR::InterfaceRef<QDR::QDRUnknown> previous;
    {
        std::lock_guard guard(sProjectLock);
        if (sProject == nullptr)
            sProject = new QDR::InterfaceRef<QDR::QDRUnknown>();
        previous = std::exchange(*sProject, project);
    }
    // The old project is released outside the lock: its destructor may call back.
}

} // namespace Zq
