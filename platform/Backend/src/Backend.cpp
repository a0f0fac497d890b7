// The Backend object with its preferences, free-standing property maps and
// the counted start-up.
#include "BE/Backend.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "BE/XMLFile.h"
#include "Document.h"
#include "PropertyStore.h"
#include "ProjectImpl.h"
#include "QDR/ObjectImpl.h"
#include "Registration.h"
#include "qelcore/Debug.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace BE {
namespace {

using zereviz::UTF16String;

class PropertyMap : public PropertyMapImpl<PropertyMap, IPropertyMap> {};

// The Backend object answers its preferences as its own property map.
class Backend : public PropertyMapImpl<Backend, IBackend, IPropertyMap> {
public:
    PropertyStore& Prefs() { return Store(); }

    QDR::Result CreateProject(QDR::InterfaceRef<IProject>& outProject, const UTF16String& name,
                              QDR::InterfaceRef<IProjectSettings> settings) override
    {
        return mServices.CreateProject(outProject, name, settings);
    }
    QDR::Result CloseProject(const UTF16String& name) override { return mServices.CloseProject(name); }
    QDR::InterfaceRef<IProject> GetProject(const UTF16String& name) override { return mServices.GetProject(name); }
    QDR::InterfaceRef<IMediaCacheSettings> GetMediaCacheSettings() override { return mServices.mMediaCache; }
    void Reserved8() override {}
    void Reserved9() override {}
    QDR::InterfaceRef<IFilePreparation> GetFilePreparation() override { return mServices.mFilePreparation; }

private:
    detail::BackendServices mServices{static_cast<IPropertyMap*>(this)};
};

struct MediaClass {
    QDR::CLSID id;
    const char* constant;
    const char* name;
    QDR::ClassCreator creator;
};
const MediaClass kMediaClasses[] = {
    {kCompoundActionClassID, "BE::kCompoundActionClassID", "CompoundAction", &detail::CreateCompoundActionInstance},
    {kExecutorClassID, "BE::kExecutorClassID", "Executor", &detail::CreateExecutorInstance},
    {kSourceFactoryClassID, "BE::kSourceFactoryClassID", "SourceFactory", &detail::CreateSourceFactoryInstance},
};

struct Module {
    std::mutex lock;
    int count = 0;
    QDR::InterfaceRef<Backend> backend;
};

Module& TheModule()
{
    static Module sModule;
    return sModule;
}

UTF16String PrefsPath() { return zereviz::filesupport::Dir::PrefDir().FullPath() + kBackendPrefsFileName; }

void LoadPrefs(PropertyStore& prefs)
{
    std::string text;
    if (detail::ReadFileText(PrefsPath(), text) < 0)
        return; // no preferences yet: start from none
    const std::set<QDR::CLSID> none;
    doc::ParseResult parsed = doc::FromXML(text, &none);
    if (parsed.result < 0) {
        // Start from none, but keep the damaged file beside the one the next
        // save writes, so what it held can still be recovered.
        const std::string path = zereviz::utility::UTF16to8(PrefsPath());
        const std::string aside = path + ".damaged";
        std::error_code error;
        std::filesystem::rename(path, aside, error);
        zereviz::debug::Trace(zereviz::debug::FormatTraceLine(
            "BE", 1,
            path + " is damaged (" + parsed.message + "); the Backend starts without its preferences" +
                (error ? ", and the file could not be moved aside: " + error.message() : ", moved aside as " + aside)));
        return;
    }
    prefs.Load(*parsed.root);
}

void CreatePropertyMap(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new PropertyMap()));
}

} // namespace

QDR::Result Initialize()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    if (m.count++ > 0)
        return QDR::kSuccess;
    QDR::ClassFactory::RegisterQDRClass(kPropertyMapClassID, "BE::kPropertyMapClassID", "PropertyMap",
                                        &CreatePropertyMap, &QDR::QDRGetClassCategories);
    detail::RegisterXMLClasses();
    for (const MediaClass& c : kMediaClasses)
        QDR::ClassFactory::RegisterQDRClass(c.id, c.constant, c.name, c.creator, &QDR::QDRGetClassCategories);
    detail::RegisterProjectClasses();
    m.backend = QDR::InterfaceRef<Backend>(new Backend);
    LoadPrefs(m.backend->Prefs());
    return QDR::kSuccess;
}

QDR::Result Shutdown()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    if (m.count == 0 || --m.count > 0)
        return QDR::kSuccess;
    QDR::Result result = QDR::kSuccess;
    doc::Node root;
    m.backend->Prefs().Store(root);
    try {
        zereviz::filesupport::SafeSaveBytesUnlessHeld(PrefsPath(), doc::ToXML(root));
    } catch (const std::exception&) {
        // A failed save leaves the old file whole; the caller learns of it.
        result = kResultXMLWriteFailed;
    }
    m.backend.Reset();
    detail::UnregisterXMLClasses();
    for (const MediaClass& c : kMediaClasses)
        QDR::ClassFactory::UnregisterQDRClass(c.id);
    detail::UnregisterProjectClasses();
    QDR::ClassFactory::UnregisterQDRClass(kPropertyMapClassID);
    return result;
}

QDR::InterfaceRef<IBackend> GetBackend()
{
    Module& m = TheModule();
    std::lock_guard lock(m.lock);
    return QDR::InterfaceRef<IBackend>(m.backend.Get_NoThrow());
}

QDR::CriticalSection& GetBackendLock()
{
    static QDR::CriticalSection sLock;
    return sLock;
}

} // namespace BE
