// Projects, project settings and items, and the Backend's file-preparation
// and media-cache services.
#include <filesystem>
#include <map>
#include <mutex>

#include "BE/Project.h"
#include "Model.h"
#include "ProjectImpl.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"

namespace BE::detail {
namespace {

class VideoSettings : public QDR::ObjectImpl<VideoSettings, IVideoSettings> {
public:
    FrameRate GetFrameRate() override { return mRate; }
    void SetFrameRate(FrameRate rate) override { mRate = rate; }
    FrameRect GetFrameRect() override { return mRect; }
    void SetFrameRect(const FrameRect& rect) override { mRect = rect; }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return mPAR; }
    void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio par) override { mPAR = par; }

    FrameRate mRate = qelmediatypes::kFrameRate_VideoNTSC;
    FrameRect mRect{0, 0, 720, 480};
    qelmediatypes::PixelAspectRatio mPAR = qelmediatypes::kPixelAspectRatio_DVNTSC;
};

class AudioSettings : public QDR::ObjectImpl<AudioSettings, IAudioSettings> {
public:
    FrameRate GetFrameRate() override { return mRate; }
    void SetFrameRate(FrameRate rate) override { mRate = rate; }
    Kvx::AudioChannelType GetChannelType() override { return mChannels; }
    void SetChannelType(Kvx::AudioChannelType type) override { mChannels = type; }

    FrameRate mRate = qelmediatypes::kFrameRate_Audio48000;
    Kvx::AudioChannelType mChannels = Kvx::kAudioChannelType_Stereo;
};

IVideoSettingsRef CopyVideo(const IVideoSettingsRef& from)
{
    auto copy = QDR::MakeObject<VideoSettings>();
    if (from) {
        copy->mRate = from->GetFrameRate();
        copy->mRect = from->GetFrameRect();
        copy->mPAR = from->GetPixelAspectRatio();
    }
    return IVideoSettingsRef(copy.Get());
}

IAudioSettingsRef CopyAudio(const IAudioSettingsRef& from)
{
    auto copy = QDR::MakeObject<AudioSettings>();
    if (from) {
        copy->mRate = from->GetFrameRate();
        copy->mChannels = from->GetChannelType();
    }
    return IAudioSettingsRef(copy.Get());
}

class ProjectSettings : public QDR::ObjectImpl<ProjectSettings, IProjectSettings> {
public:
    IVideoSettingsRef GetVideoSettings() override { return CopyVideo(mVideo); }
    void SetVideoSettings(IVideoSettingsRef settings) override { mVideo = CopyVideo(settings); }
    IAudioSettingsRef GetAudioSettings() override { return CopyAudio(mAudio); }
    void SetAudioSettings(IAudioSettingsRef settings) override { mAudio = CopyAudio(settings); }
    int32_t GetTimeDisplay() override { return mTimeDisplay; }
    void SetTimeDisplay(int32_t code) override { mTimeDisplay = code; }

private:
    int32_t mTimeDisplay = 0;
    IVideoSettingsRef mVideo = CopyVideo({});
    IAudioSettingsRef mAudio = CopyAudio({});
};

IProjectSettingsRef CopySettings(const IProjectSettingsRef& from)
{
    IProjectSettingsRef copy(new ProjectSettings);
    if (from) {
        copy->SetVideoSettings(from->GetVideoSettings());
        copy->SetAudioSettings(from->GetAudioSettings());
        copy->SetTimeDisplay(from->GetTimeDisplay());
    }
    return copy;
}

class ProjectItem : public QDR::ObjectImpl<ProjectItem, IProjectItem> {
public:
    explicit ProjectItem(IMasterClipRef clip) : mClip(std::move(clip)) {}
    zereviz::UTF16String GetName() override { return mClip->GetName(); }
    IMasterClipRef GetMasterClip() override { return mClip; }

private:
    IMasterClipRef mClip;
};

class Project : public QDR::ObjectImpl<Project, IProject, ExecutorFace, QDR::IWeakReferenceCapable> {
public:
    Project(zereviz::UTF16String name, const IProjectSettingsRef& settings)
        : mName(std::move(name)), mSettings(CopySettings(settings))
    {
    }
    zereviz::UTF16String GetName() override { return mName; }
    IProjectSettingsRef GetSettings() override { return CopySettings(mSettings); }
    void GetItems(std::vector<IProjectItemRef>& out) override
    {
        std::lock_guard lock(mMutex);
        out = mItems;
    }
    QDR::Result SaveDebugText(const zereviz::UTF16String& path) override
    {
        std::u16string text = u"Project: " + mName + u"\n";
        IVideoSettingsRef v = mSettings->GetVideoSettings();
        text += u"Video: " + zereviz::utility::NumberToString(v->GetFrameRect().Width()) + u"x" +
                zereviz::utility::NumberToString(v->GetFrameRect().Height()) + u"\n";
        std::vector<IProjectItemRef> items;
        GetItems(items);
        for (auto& item : items) {
            text += u"Item: " + item->GetName();
            if (ISequenceRef s = MasterClipUtils::GetSequence(item->GetMasterClip()))
                text += u" (sequence, end " + zereviz::utility::NumberToString(s->GetEndTime().GetTicks()) + u")";
            text += u"\n";
        }
        try {
            zereviz::filesupport::SafeSaveBytes(path, zereviz::utility::UTF16to8(text));
        } catch (const std::exception&) {
            return kResultCannotWriteFile;
        }
        return QDR::kSuccess;
    }

    void Add(const IProjectItemRef& item)
    {
        std::lock_guard lock(mMutex);
        mItems.push_back(item);
    }
    bool Remove(const IProjectItemRef& item)
    {
        std::lock_guard lock(mMutex);
        auto it = std::find(mItems.begin(), mItems.end(), item);
        if (it == mItems.end())
            return false;
        mItems.erase(it);
        return true;
    }

private:
    std::mutex mMutex;
    zereviz::UTF16String mName;
    IProjectSettingsRef mSettings;
    std::vector<IProjectItemRef> mItems;
};

class ProjectItemSelection : public QDR::ObjectImpl<ProjectItemSelection, IProjectItemSelection> {
public:
    void AddItem(IProjectItemRef item) override
    {
        if (item)
            mItems.push_back(item);
    }
    void GetItems(std::vector<IProjectItemRef>& out) override { out = mItems; }
    IActionRef CreateAddToProjectAction(IProjectRef project) override
    {
        Project* impl = dynamic_cast<Project*>(project.Get_NoThrow());
        if (!impl)
            return {};
        // Weakly: the action lives in the project's own history.
        QDR::WeakReference target = impl->GetWeakReference();
        const std::vector<IProjectItemRef> items = mItems;
        auto apply = [target, items](bool add) {
            QDR::InterfaceRef<IProject> p = target.Upgrade<IProject>();
            if (!p)
                return kResultActionFailed;
            for (auto& i : items)
                add ? static_cast<Project*>(p.Get())->Add(i) : void(static_cast<Project*>(p.Get())->Remove(i));
            return QDR::kSuccess;
        };
        return CreateFunctionAction([apply] { return apply(true); }, [apply] { return apply(false); });
    }

private:
    std::vector<IProjectItemRef> mItems;
};

class FilePreparation : public QDR::ObjectImpl<FilePreparation, IFilePreparation> {
public:
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void FileWritten(const zereviz::UTF16String& path) override
    {
        std::lock_guard lock(mMutex);
        mWritten.push_back(path);
    }
    void Reserved9() override {}
    QDR::Result PrepareToWrite(const zereviz::UTF16String& path) override
    {
        if (path.empty())
            return kResultCannotWriteFile;
        std::error_code ec;
        const std::filesystem::path p(zereviz::utility::UTF16to8(path));
        if (std::filesystem::is_directory(p, ec))
            return kResultCannotWriteFile;
        const std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
        if (!std::filesystem::is_directory(folder, ec))
            return kResultCannotWriteFile;
        return QDR::kSuccess;
    }
    std::vector<zereviz::UTF16String> GetWrittenFiles() override
    {
        std::lock_guard lock(mMutex);
        return mWritten;
    }

private:
    std::mutex mMutex;
    std::vector<zereviz::UTF16String> mWritten;
};

class MediaCacheSettings : public QDR::ObjectImpl<MediaCacheSettings, IMediaCacheSettings> {
public:
    explicit MediaCacheSettings(IPropertyMap* prefs) : mPrefs(prefs) {}
    zereviz::UTF16String GetMediaCacheFolder() override
    {
        SerializeableValue<zereviz::UTF16String> folder;
        mPrefs->PrepareForRead();
        if (mPrefs->GetValue(kPrefsMediaCacheFolder, folder) && !folder.GetValue().empty())
            return folder.GetValue();
        return zereviz::filesupport::Dir::PrefDir().FullPath() + u"MediaCache";
    }
    void SetMediaCacheFolder(const zereviz::UTF16String& folder) override
    {
        mPrefs->SetValue(kPrefsMediaCacheFolder, SerializeableValue<zereviz::UTF16String>(folder), true);
        mPrefs->CompleteWrite(false);
    }
    zereviz::UTF16String GetMediaCacheDatabaseFolder() override
    {
        SerializeableValue<zereviz::UTF16String> folder;
        mPrefs->PrepareForRead();
        if (mPrefs->GetValue(kPrefsMediaCacheDatabaseFolder, folder) && !folder.GetValue().empty())
            return folder.GetValue();
        return zereviz::filesupport::Dir::PrefDir().FullPath() + u"MediaCacheDB";
    }
    void SetMediaCacheDatabaseFolder(const zereviz::UTF16String& folder, bool moveExisting) override
    {
        mPrefs->SetValue(kPrefsMediaCacheDatabaseFolder, SerializeableValue<zereviz::UTF16String>(folder), true);
        mPrefs->SetValue(kPrefsMediaCacheMoveExistingDatabase, SerializeableValue<bool>(moveExisting), true);
        mPrefs->CompleteWrite(false);
    }
    bool GetMoveExistingDatabase() override { return Flag(kPrefsMediaCacheMoveExistingDatabase); }
    bool GetWriteXMPIDOnImport() override { return Flag(kPrefsWriteXMPIDOnImport); }
    void SetWriteXMPIDOnImport(bool on) override
    {
        mPrefs->SetValue(kPrefsWriteXMPIDOnImport, SerializeableValue<bool>(on), true);
        mPrefs->CompleteWrite(false);
    }

private:
    bool Flag(const Key& key)
    {
        SerializeableValue<bool> value;
        mPrefs->PrepareForRead();
        return mPrefs->GetValue(key, value) && value.GetValue();
    }
    // The Backend's preferences. The Backend owns this object: a counted
    // reference would keep the Backend alive for ever.
    IPropertyMap* mPrefs;
};

template <class T, class Face>
void Create(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<Face*>(new T));
}

class SourceFactory : public QDR::ObjectImpl<SourceFactory, ISourceFactory> {};

} // namespace

void CreateSourceFactoryInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<ISourceFactory*>(new SourceFactory));
}

BackendServices::BackendServices(IPropertyMap* prefs)
    : mFilePreparation(new FilePreparation), mMediaCache(new MediaCacheSettings(prefs))
{
}
BackendServices::~BackendServices() = default;

QDR::Result BackendServices::CreateProject(QDR::InterfaceRef<IProject>& out, const zereviz::UTF16String& name,
                                           const QDR::InterfaceRef<IProjectSettings>& settings)
{
    std::lock_guard lock(mMutex);
    out = nullptr;
    if (mProjects.count(name))
        return kResultProjectExists;
    out = IProjectRef(static_cast<IProject*>(new Project(name, settings)));
    mProjects[name] = out;
    return QDR::kSuccess;
}

QDR::Result BackendServices::CloseProject(const zereviz::UTF16String& name)
{
    std::lock_guard lock(mMutex);
    return mProjects.erase(name) ? QDR::kSuccess : kResultKeyNotFound;
}

QDR::InterfaceRef<IProject> BackendServices::GetProject(const zereviz::UTF16String& name)
{
    std::lock_guard lock(mMutex);
    auto it = mProjects.find(name);
    return it == mProjects.end() ? IProjectRef() : it->second;
}

void RegisterProjectClasses()
{
    using QDR::ClassFactory;
    ClassFactory::RegisterQDRClass(kProjectSettingsClassID, "BE::kProjectSettingsClassID", "ProjectSettings",
                                   &Create<ProjectSettings, IProjectSettings>, &QDR::QDRGetClassCategories);
    ClassFactory::RegisterQDRClass(kAudioSettingsClassID, "BE::kAudioSettingsClassID", "AudioSettings",
                                   &Create<AudioSettings, IAudioSettings>, &QDR::QDRGetClassCategories);
    ClassFactory::RegisterQDRClass(kVideoSettingsClassID, "BE::kVideoSettingsClassID", "VideoSettings",
                                   &Create<VideoSettings, IVideoSettings>, &QDR::QDRGetClassCategories);
    ClassFactory::RegisterQDRClass(kProjectItemSelectionClassID, "BE::kProjectItemSelectionClassID",
                                   "ProjectItemSelection", &Create<ProjectItemSelection, IProjectItemSelection>,
                                   &QDR::QDRGetClassCategories);
}

void UnregisterProjectClasses()
{
    for (const auto& id :
         {kProjectSettingsClassID, kAudioSettingsClassID, kVideoSettingsClassID, kProjectItemSelectionClassID})
        QDR::ClassFactory::UnregisterQDRClass(id);
}

} // namespace BE::detail

namespace BE::ProjectItemFactory {
IProjectItemRef CreateClipProjectItem(const IMasterClipRef& clip)
{
    return clip ? IProjectItemRef(new detail::ProjectItem(clip)) : IProjectItemRef();
}
} // namespace BE::ProjectItemFactory
