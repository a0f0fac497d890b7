#include "afterjobhost/Engine.h"

#include <pelorinprops/PelorinProps.h>
#include <qvtfoundation/System.h>

#include <QDR/PathUtils.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Pelorin {

namespace {

std::mutex gEngineMutex;
std::atomic<CVTranscoderEngine*> gEngine{nullptr};
std::unique_ptr<VMemoryService> gMemory;

void DropProcessManager()
{
    if (CVServicesManager* manager = GetProcessServicesManager()) {
        SetProcessServicesManager(nullptr);
        manager->Release();
    }
}

const char* LocaleCode(VUInt32 index)
{
    static constexpr const char* kCodes[] = {nullptr, "de_de", "es_es", "fr_fr", "ja_jp", "it_it", "sv_se", "nl_nl",
                                             "cs_cz", "ko_kr", "pl_pl", "pt_br", "ru_ru", "tr_tr", "zh_cn", "zh_tw"};
    return index < std::size(kCodes) ? kCodes[index] : nullptr;
}

} // namespace

VResult GetEngine(CVTranscoderEngine** out, VServiceHook hook)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *out = nullptr;
    try {
        std::lock_guard lock(gEngineMutex);
        if (CVTranscoderEngine* engine = gEngine.load()) {
            engine->AddRef();
            *out = engine;
            return 0;
        }
        gMemory = std::make_unique<VMemoryService>();
        FillDefaultMemoryService(gMemory.get());
        if (hook != nullptr) {
            void* table = gMemory.get();
            hook(kVMemoryServiceName, 0, &table);
        }
        if (GetProcessServicesManager() == nullptr) {
            CVServicesManager* manager = CVServicesManager::Create();
            if (manager == nullptr)
                return 0;
            SetProcessServicesManager(manager);
        }
        CVServicesManager* manager = GetProcessServicesManager();
        if (hook != nullptr)
            manager->SetServiceHook(hook);
        QVTFoundation::Initialize(manager);
        auto* engine = new (std::nothrow) CVTranscoderEngine();
        if (engine == nullptr) {
            DropProcessManager();
            return 0;
        }
        gEngine.store(engine);
        if (engine->Initialize() != 0) {
            gEngine.store(nullptr);
            delete engine;
            DropProcessManager();
            return 0;
        }
        *out = engine;
        return 0;
    } catch (...) {
        return AfterJobHost::kErrorUnknown;
    }
}

VResult CVTranscoderEngine::Initialize()
{
    QDR::CriticalSectionLock lock(mLock);
    CVServicesManager* manager = GetProcessServicesManager();
    if (manager == nullptr)
        return 0xC0010001;
    try {
        InitializeQVTProperties(manager);
        if (mErrors == nullptr) {
            void* errors = nullptr;
            if (manager->AcquireService(kVErrorManagerServiceName, 0, &errors) == 0)
                mErrors = static_cast<IVErrorManager*>(errors);
        }
        LoadDictionary();
        if (mIterators.empty())
            LoadPlugins();
        return 0;
    } catch (...) {
        return 0xC00F0001;
    }
}

VResult CVTranscoderEngine::LoadDictionary()
{
    CVServicesManager* manager = GetProcessServicesManager();
    void* service = nullptr;
    if (VResult r = manager->AcquireService(kVHostServiceName, 2, &service))
        return r;
    auto* host = static_cast<VHostService*>(service);
    const char* code = nullptr;
    if (host->GetLanguage != nullptr) {
        VUInt32 index = 0, sub = 0;
        host->GetLanguage(&index, &sub);
        code = LocaleCode(index);
    }
    std::u16string folder;
    if (host->GetFolderByKind != nullptr) {
        VUInt32 length = 0;
        if (host->GetFolderByKind(2, nullptr, &length) == 0 && length != 0) {
            std::vector<VUnicode> buffer(length + 50, 0);
            VUInt32 capacity = length + 50;
            if (host->GetFolderByKind(2, buffer.data(), &capacity) == 0)
                folder = buffer.data();
        }
    }
    if (VResult r = manager->ReleaseService(kVHostServiceName, 2, &service))
        return r;
    if (code == nullptr)
        return 0;
    const char16_t sep = QDR::PathUtils::kPathSeparator;
    std::u16string path = folder;
    if (path.empty() || path.back() != sep)
        path += sep;
    path += std::u16string(code, code + 5);
    path += sep;
    path += u"qvt.dat";
    void* strings = nullptr;
    if (VResult r = manager->AcquireService(kVStringServiceName, 0, &strings))
        return r;
    const VResult loaded = static_cast<QVTZStringService*>(strings)->LoadDictionary(path.c_str());
    const VResult released = manager->ReleaseService(kVStringServiceName, 0, &strings);
    return loaded != 0 ? loaded : released;
}

VResult CVTranscoderEngine::LoadPlugins()
{
    CVServicesManager* manager = GetProcessServicesManager();
    if (manager == nullptr)
        return 0;
    manager->AddRef();
    void* service = nullptr;
    VResult result = manager->AcquireService(kVHostServiceName, 2, &service);
    std::u16string folder;
    if (result == 0 && service != nullptr) {
        auto* host = static_cast<VHostService*>(service);
        if (host->GetPostEncodeFolder != nullptr) {
            VUInt32 length = 0;
            if (host->GetPostEncodeFolder(nullptr, &length) == 0 && length != 0) {
                std::vector<VUnicode> buffer(length + 1, 0);
                if (host->GetPostEncodeFolder(buffer.data(), &length) == 0)
                    folder = buffer.data();
            }
        }
        manager->ReleaseService(kVHostServiceName, 2, &service);
    }
    if (!folder.empty()) {
        std::unique_ptr<FileUtils::Folder> dir(FileUtils::Folder::CreateFolderObject(folder.c_str()));
        std::vector<VWString> files;
        if (dir)
            dir->GetDynamicLoadObjects(u".vpe", nullptr, files, 0);
        for (const VWString& file : files) {
            void* module = QVTLoadLibraryW(file.c_str(), nullptr, 0);
            if (module == nullptr)
                continue;
            mModules.push_back(module);
            auto entry =
                reinterpret_cast<VGetPostEncodeCmdIteratorProc>(QVTGetProcAddress(module, kVPostEncodeEntryName));
            if (entry == nullptr)
                continue;
            IVPostEncodeCmdIterator* iterator = nullptr;
            try {
                result = entry(&iterator, manager);
            } catch (...) {
                result = AfterJobHost::kErrorUnknown;
                iterator = nullptr;
            }
            if (result == 0 && iterator != nullptr)
                mIterators.push_back(iterator);
        }
    }
    manager->Release();
    return result;
}

CVTranscoderEngine::~CVTranscoderEngine()
{
    for (IVPostEncodeCmdIterator* iterator : mIterators) {
        try {
            iterator->Release();
        } catch (...) {
        }
    }
    mIterators.clear();
    CVServicesManager* manager = GetProcessServicesManager();
    if (mErrors != nullptr && manager != nullptr) {
        void* errors = mErrors;
        manager->ReleaseService(kVErrorManagerServiceName, 0, &errors);
    }
    mErrors = nullptr;
    DropProcessManager();
    for (void* module : mModules)
        QVTUnloadLibrary(module);
    mModules.clear();
}

VUInt32 CVTranscoderEngine::AddRef()
{
    QDR::CriticalSectionLock lock(mLock);
    return ++mRefs;
}

VUInt32 CVTranscoderEngine::Release()
{
    std::lock_guard module(gEngineMutex);
    VUInt32 left;
    {
        QDR::CriticalSectionLock lock(mLock);
        left = --mRefs;
    }
    if (left == 0) {
        gEngine.store(nullptr);
        delete this;
    }
    return left;
}

VResult CVTranscoderEngine::GetServicesManager(IVServicesManager** out)
{
    if (out == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    CVServicesManager* manager = GetProcessServicesManager();
    if (manager == nullptr)
        return 0xC00A0001;
    manager->AddRef();
    *out = manager;
    return 0;
}

VResult CVTranscoderEngine::GetCommandCount(VUInt32* count)
{
    if (count == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    *count = 0;
    VResult result = 0;
    for (IVPostEncodeCmdIterator* iterator : mIterators) {
        VUInt32 n = 0;
        try {
            result = iterator->GetCount(&n);
        } catch (...) {
            result = AfterJobHost::kErrorUnknown;
            n = 0;
        }
        *count += n;
    }
    return result;
}

VResult CVTranscoderEngine::GetCommand(VUInt32 index, IVPostEncodeCmd** command)
{
    if (command == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    if (mIterators.empty())
        return AfterJobHost::kInvalidArgumentIndex;
    for (IVPostEncodeCmdIterator* iterator : mIterators) {
        try {
            VUInt32 n = 0;
            iterator->GetCount(&n);
            if (index < n)
                return iterator->GetCommand(index, command);
            index -= n;
        } catch (...) {
            return AfterJobHost::kErrorUnknown;
        }
    }
    return AfterJobHost::kInvalidArgumentIndex;
}

VResult CVTranscoderEngine::GetCommandByID(VUInt32 id, IVPostEncodeCmd** command)
{
    if (command == nullptr)
        return AfterJobHost::kInvalidArgumentPointerNULL;
    for (IVPostEncodeCmdIterator* iterator : mIterators) {
        try {
            VUInt32 n = 0;
            iterator->GetCount(&n);
            for (VUInt32 i = 0; i < n; ++i) {
                IVPostEncodeCmd* candidate = nullptr;
                if (iterator->GetCommand(i, &candidate) != 0 || candidate == nullptr)
                    continue;
                VUInt32 candidateId = 0;
                const bool match = candidate->GetCommandID(&candidateId) == 0 && candidateId == id;
                if (match) {
                    candidate->AddRef();
                    *command = candidate;
                }
                candidate->Release();
                if (match)
                    return 0;
            }
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

} // namespace Pelorin
