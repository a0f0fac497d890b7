// The preset object: its four faces, Clone and its serialised form.
#include "transcodecore/Preset.h"

#include <atomic>

#include "QDR/ClassFactory.h"
#include "qelcore/Localizer.h"

namespace TranscodeCore {

using zereviz::UTF16String;

namespace {

bool HasMarker(const UTF16String& text) { return text.find(kLocalizationKeyMarker) != UTF16String::npos; }

// Parentheses, single quotes or double quotes around the whole text.
bool IsWrapped(const UTF16String& text)
{
    if (text.size() < 2)
        return false;
    const char16_t first = text.front(), last = text.back();
    return (first == u'(' && last == u')') || (first == u'\'' && last == u'\'') || (first == u'"' && last == u'"');
}

UTF16String Unwrapped(const UTF16String& text) { return IsWrapped(text) ? text.substr(1, text.size() - 2) : text; }

class Preset final : public IPresetClass, public IPreset, public IPresetAttributes, public IPresetPrivate {
public:
    // The count starts at 0: whoever makes a preset takes the first reference.
    uint32_t AddRef() override { return mCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = mCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    QDR::Result QueryInterface(const QDR::IID& iid, void** out) override
    {
        if (!out)
            return QDR::kResultNotSupported;
        void* face = nullptr;
        if (iid == IPreset::kIID || iid == QDR::QDRUnknown::kIID)
            face = static_cast<IPreset*>(this);
        else if (iid == IPresetAttributes::kIID)
            face = static_cast<IPresetAttributes*>(this);
        else if (iid == IPresetPrivate::kIID)
            face = static_cast<IPresetPrivate*>(this);
        else if (iid == BE::ISerializeable::kIID || iid == IPresetClass::kIID)
            face = static_cast<IPresetClass*>(this);
        if (!face) {
            *out = nullptr;
            return QDR::kResultNotSupported;
        }
        AddRef();
        *out = face;
        return QDR::kSuccess;
    }

    // ---- serialisable part -----------------------------------------------------
    QDR::Result Read(uint32_t, BE::DataReader& reader) override;
    QDR::Result Write(BE::DataWriter& writer) override;
    uint32_t GetVersion() override { return 5; }
    QDR::CLSID GetClassID() override { return kQVTPresetClassID; }
    QDR::ImmutableString GetClassName() override { return kPresetRecordName; }

    // ---- the class's setters -------------------------------------------------------
    IPresetRef GetSelfRef() override { return IPresetRef(static_cast<IPreset*>(this)); }
    void SetExporterName(const UTF16String& name) override { mExporterName = name; }
    void SetExporterClassID(uint32_t classID) override { mExporterClassID = classID; }
    void SetExporterFileType(uint32_t fileType) override { mExporterFileType = fileType; }
    void SetExportParamContainer(ExporterParamContainerRef c) override { mExportParams = std::move(c); }
    void SetFilterParamContainer(ExporterParamContainerRef c) override { mFilterParams = std::move(c); }
    void SetPostProcParamContainer(ExporterParamContainerRef c) override { mPostProcParams = std::move(c); }
    void SetCropState(bool on) override { mCropState = on; }
    void SetCropType(int32_t type) override { mCropType = type; }
    void SetCropRect(const FilterRect& rect) override { mCropRect = rect; }
    void SetDeinterlaceState(bool on) override { mDeinterlaceState = on; }
    void SetDoAudio(bool on) override { mDoAudio = on; }
    void SetDoVideo(bool on) override { mDoVideo = on; }
    void SetDoEmulation(bool on) override { mDoEmulation = on; }

    // ---- IPreset ------------------------------------------------------------------
    UTF16String GetPresetName() override { return mName; }
    UTF16String GetPresetIDString() override { return mIDText.empty() ? mPresetID.AsString() : mIDText; }
    UTF16String GetPresetComments() override { return mComments; }
    UTF16String GetPresetUserComments() override { return mUserComments; }
    UTF16String GetExporterName() override { return mExporterName; }
    uint32_t GetExporterClassID() override { return mExporterClassID; }
    uint32_t GetExporterFileType() override { return mExporterFileType; }
    ExporterParamContainerRef GetExportParamContainer() override { return mExportParams; }
    ExporterParamContainerRef GetFilterParamContainer() override { return mFilterParams; }
    ExporterParamContainerRef GetPostProcParamContainer() override { return mPostProcParams; }
    bool GetCropState() override { return mCropState; }
    int32_t GetCropType() override { return mCropType; }
    FilterRect GetCropRect() override { return mCropRect; }
    bool GetDeinterlaceState() override { return mDeinterlaceState; }
    bool GetDoAudio() override { return mDoAudio; }
    bool GetDoVideo() override { return mDoVideo; }
    bool GetDoEmulation() override { return mDoEmulation; }
    zereviz::utility::Guid GetPresetID() override { return mPresetID; }
    IPresetRef Clone() override;
    void SetPresetName(const UTF16String& name) override { mName = name; }
    void SetPresetComments(const UTF16String& comments) override { mComments = comments; }
    void SetPresetUserComments(const UTF16String& comments) override { mUserComments = comments; }
    void SetContainerFlags(bool writeFilter, bool writePostProc) override
    {
        mWriteFilter = writeFilter;
        mWritePostProc = writePostProc;
    }

    // ---- IPresetPrivate ---------------------------------------------------------------
    void SetPresetFilePath(const UTF16String& path) override { mFilePath = path; }
    UTF16String GetPresetFilePath() override { return mFilePath; }

private:
    std::atomic<uint32_t> mCount{0};
    UTF16String mName, mIDText, mComments, mUserComments, mExporterName;
    uint32_t mExporterClassID = 0, mExporterFileType = 0;
    ExporterParamContainerRef mExportParams, mFilterParams, mPostProcParams;
    UTF16String mFilePath;
    zereviz::utility::Guid mPresetID = zereviz::utility::Guid::CreateUnique();
    bool mCropState = false;
    FilterRect mCropRect;
    int32_t mCropType = 0;
    bool mDeinterlaceState = false;
    bool mDoAudio = true, mDoVideo = true, mDoEmulation = true;
    bool mWriteFilter = true, mWritePostProc = true;
};

template <class T>
void ReadInto(BE::DataReader& reader, const BE::Key& key, T& field)
{
    BE::SerializeableValue<T> value(field);
    reader.ReadValue(key, value);
    field = value.GetValue();
}

ExporterParamContainerRef ReadContainer(BE::DataReader& reader, const BE::Key& key)
{
    return QDR::QueryInterfaceRef<Kvx::IExporterParamContainer>(reader.ReadObject(key));
}

QDR::Result WriteContainer(BE::DataWriter& writer, const BE::Key& key, const ExporterParamContainerRef& container)
{
    return writer.WriteObject(key, QDR::QueryInterfaceRef<BE::ISerializeable>(container));
}

QDR::Result Worst(QDR::Result a, QDR::Result b) { return a < 0 ? a : b < 0 ? b : 0; }

QDR::Result Preset::Write(BE::DataWriter& writer)
{
    using V = BE::SerializeableValue<UTF16String>;
    QDR::Result r = writer.WriteValue(kPresetKeyPresetName, V(mName));
    r = Worst(r, writer.WriteValue(kPresetKeyPresetComments, V(mComments)));
    r = Worst(r, writer.WriteValue(kPresetKeyPresetUserComments, V(mUserComments)));
    r = Worst(r, writer.WriteValue(kPresetKeyExporterName, V(mExporterName)));
    r = Worst(r, UInt32Storage::Write(writer, kPresetKeyExporterClassID, mExporterClassID));
    r = Worst(r, UInt32Storage::Write(writer, kPresetKeyExporterFileType, mExporterFileType));
    if (mExportParams)
        r = Worst(r, WriteContainer(writer, kPresetKeyExportParamContainer, mExportParams));
    if (mWriteFilter && mFilterParams)
        r = Worst(r, WriteContainer(writer, kPresetKeyFilterParamContainer, mFilterParams));
    if (mWritePostProc && mPostProcParams)
        r = Worst(r, WriteContainer(writer, kPresetKeyPostProcParamContainer, mPostProcParams));
    r = Worst(r, writer.WriteValue(kPresetKeyPresetID, BE::SerializeableValue<zereviz::utility::Guid>(mPresetID)));
    r = Worst(r, writer.WriteValue(kPresetKeyDoAudio, BE::SerializeableValue<bool>(mDoAudio)));
    r = Worst(r, writer.WriteValue(kPresetKeyDoVideo, BE::SerializeableValue<bool>(mDoVideo)));
    r = Worst(r, writer.WriteValue(kPresetKeyDoEmulation, BE::SerializeableValue<bool>(mDoEmulation)));
    QDR::InterfaceRef<BE::DataWriter> child = writer.CreateChildWriter(kPresetKeyStandardFilters);
    if (!child)
        throw QDR::NullInterfaceException();
    r = Worst(r, child->WriteValue(kPresetKeyCropState, BE::SerializeableValue<bool>(mCropState)));
    r = Worst(r, child->WriteValue(kPresetKeyCropRect, V(BE::MakeDelimitedText({mCropRect.left, mCropRect.top,
                                                                                mCropRect.right, mCropRect.bottom}))));
    r = Worst(r, child->WriteValue(kPresetKeyCropType, BE::SerializeableValue<int32_t>(mCropType)));
    r = Worst(r, child->WriteValue(kPresetKeyDeinterlaceState, BE::SerializeableValue<bool>(mDeinterlaceState)));
    return r;
}

QDR::Result Preset::Read(uint32_t, BE::DataReader& reader)
{
    ReadInto(reader, kPresetKeyPresetComments, mComments);
    ReadInto(reader, kPresetKeyPresetUserComments, mUserComments);
    mComments = LocalizePresetText(mComments);
    ReadInto(reader, kPresetKeyExporterName, mExporterName);
    UInt32Storage::Read(reader, kPresetKeyExporterClassID, mExporterClassID);
    UInt32Storage::Read(reader, kPresetKeyExporterFileType, mExporterFileType);
    mExportParams = ReadContainer(reader, kPresetKeyExportParamContainer);
    mFilterParams = ReadContainer(reader, kPresetKeyFilterParamContainer);
    mPostProcParams = ReadContainer(reader, kPresetKeyPostProcParamContainer);
    ReadInto(reader, kPresetKeyPresetID, mPresetID);
    ReadInto(reader, kPresetKeyPresetName, mName);
    mIDText = PresetIDTextFromName(mName);
    if (mIDText.empty())
        mIDText = mPresetID.AsString();
    mName = LocalizePresetText(mName);
    ReadInto(reader, kPresetKeyDoAudio, mDoAudio);
    ReadInto(reader, kPresetKeyDoVideo, mDoVideo);
    ReadInto(reader, kPresetKeyDoEmulation, mDoEmulation);
    if (QDR::InterfaceRef<BE::DataReader> child = reader.GetChildReader(kPresetKeyStandardFilters)) {
        ReadInto(*child, kPresetKeyCropState, mCropState);
        child->ReadRect(kPresetKeyCropRect, mCropRect);
        ReadInto(*child, kPresetKeyCropType, mCropType);
        ReadInto(*child, kPresetKeyDeinterlaceState, mDeinterlaceState);
    }
    return QDR::kSuccess;
}

ExporterParamContainerRef CloneContainer(const ExporterParamContainerRef& container)
{
    ExporterParamContainerRef copy;
    if (container)
        container->Clone(copy);
    return copy;
}

IPresetRef Preset::Clone()
{
    Preset* copy = new (std::nothrow) Preset;
    if (!copy)
        throw QDR::NullInterfaceException();
    IPresetRef result(static_cast<IPreset*>(copy)); // the caller's only reference
    copy->mName = mName;
    copy->mIDText = mIDText;
    copy->mComments = mComments;
    copy->mUserComments = mUserComments;
    copy->mExporterName = mExporterName;
    copy->mExporterClassID = mExporterClassID;
    copy->mExporterFileType = mExporterFileType;
    copy->mFilePath = mFilePath;
    copy->mCropState = mCropState;
    copy->mCropRect = mCropRect;
    copy->mCropType = mCropType;
    copy->mDeinterlaceState = mDeinterlaceState;
    copy->mDoAudio = mDoAudio;
    copy->mDoVideo = mDoVideo;
    copy->mDoEmulation = mDoEmulation;
    copy->mExportParams = CloneContainer(mExportParams);
    copy->mFilterParams = CloneContainer(mFilterParams);
    copy->mPostProcParams = CloneContainer(mPostProcParams);
    return result;
}

} // namespace

UTF16String LocalizePresetText(const UTF16String& text)
{
    if (!HasMarker(text))
        return text;
    const UTF16String localized = zereviz::config::Localize(zereviz::utility::UTF16to8(Unwrapped(text)));
    return HasMarker(localized) ? UTF16String() : localized;
}

UTF16String PresetIDTextFromName(const UTF16String& storedName)
{
    const size_t eq = storedName.find(u'=');
    if (!HasMarker(storedName) || eq == UTF16String::npos || eq + 1 == storedName.size())
        return {};
    if (!IsWrapped(storedName))
        return storedName;
    const UTF16String inner = Unwrapped(storedName);
    const size_t innerEq = inner.find(u'=');
    return innerEq == UTF16String::npos ? UTF16String() : inner.substr(innerEq + 1);
}

IPresetRef CreatePreset() { return IPresetRef(static_cast<IPreset*>(new Preset)); }

namespace detail {
void CreatePresetInstance(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IPreset*>(new Preset));
}
} // namespace detail

} // namespace TranscodeCore
