// The engine script object: the queue's run and stop, the format list,
// encoder objects, source information, importable types and comparators.
#include "batch/TranscodeCoreWrapper.h"

#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "batch/BatchFactory.h"
#include "batch/EncoderWrapper.h"
#include "batch/FileMediaComparator.h"
#include "batch/FileMediaCreator.h"
#include "transcodecore/FileTypes.h"
#include "transcodecore/MediaHelpers.h"

namespace QVTBatch {

using zereviz::UTF16String;

namespace {
// Gives scripts control of the batch encoder and makes the objects they work with. The constructor
// fetches the encoder and reads its exporter modules once, into a map for lookup and a list of
// names for display; later calls use these and do not ask again. Running and stopping act on that
// one encoder, while source information opens the given file anew on each call. Encoders and
// comparators are returned as new script objects on the script engine's heap. The text functions
// turn numeric types and file type entries into the strings scripts see.
constexpr char16_t kHiddenFormat[] = u"ExporterMPEGPreview";
} // namespace

// An unlisted value gives an empty text, which stays distinct from the listed answers "Invalid"
// for -1 and "Unknown" for 3.
UTF16String FieldTypeText(int32_t fieldType)
{
    switch (fieldType) {
    case -1: return u"Invalid";
    case 0: return u"Progressive";
    case 1: return u"UpperFirst";
    case 2: return u"LowerFirst";
    case 3: return u"Unknown";
    case 4: return u"Any";
    default: return {};
    }
}

// From 0 upwards the numbers are those ChannelCount in the comparator turns into channel counts.
// The two negative ones name no layout, and an unlisted value gives an empty text.
UTF16String ChannelTypeText(int32_t channelType)
{
    switch (channelType) {
    case -2: return u"Any";
    case -1: return u"None";
    case 0: return u"Mono";
    case 1: return u"Stereo";
    case 2: return u"5.1";
    case 3: return u"16Channel";
    default: return {};
    }
}

// Puts the extensions before the description: "mov" and "mp4" with "Movie" first build "mov,mp4,"
// and end as "mov,mp4;Movie".
UTF16String ImportFileTypeText(const UTF16String& description, const std::vector<UTF16String>& extensions)
{
    UTF16String text;
    for (const UTF16String& extension : extensions)
        text += extension + u",";
    // The last comma becomes the separator. Without extensions there is no character to replace,
    // and the result is the bare description with no semicolon.
    if (!text.empty())
        text.back() = u';';
    return text + description;
}

TranscodeCoreWrapper::TranscodeCoreWrapper() : ScriptTier::ScriptObject(true)
{
    auto factory = QDR::CreateClassInstanceRef<IBatchFactory>(kBatchFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    IBatchRef queue = factory->GetBatch();
    mBatchEncoder = factory->GetBatchEncoder(queue);
    // The other methods use the encoder without testing it, so construction has to fail here when
    // there is none.
    if (!mBatchEncoder)
        throw QDR::NullInterfaceException();
    Zq::ExporterModuleList modules;
    mBatchEncoder->GetExporterModules(modules);
    for (const auto& module : modules) {
        if (!module)
            throw QDR::NullInterfaceException();
        const UTF16String name = module->GetName();
        // The map takes every module, the hidden one included, so that format can still be created
        // by name although the list does not offer it. If two modules share a name, the later one
        // replaces the earlier in the map.
        mExporterModules[name] = module;
        if (name != kHiddenFormat)
            mFormatNames.push_back(name);
    }
    RegisterScriptMethod(this, "createEncoderForFormat", &TranscodeCoreWrapper::CreateEncoderForFormat);
    RegisterScriptMethod(this, "createMediaComparator", &TranscodeCoreWrapper::CreateFileMediaComparator);
    RegisterScriptMethod(this, "getFormatList", &TranscodeCoreWrapper::GetFormatNameList);
    RegisterScriptMethod(this, "runBatch", &TranscodeCoreWrapper::RunBatch);
    RegisterScriptMethod(this, "stopBatch", &TranscodeCoreWrapper::StopBatch);
    RegisterScriptMethod(this, "getSupportedImportFileTypes", &TranscodeCoreWrapper::GetSupportedImportFileTypes);
    RegisterScriptMethod(this, "getSourceInfo", &TranscodeCoreWrapper::GetSourceInfo);
}

TranscodeCoreWrapper::~TranscodeCoreWrapper()
{
    mBatchEncoder = nullptr;
    mExporterModules.clear();
    mFormatNames.clear();
}

bool TranscodeCoreWrapper::RunBatch()
{
    BatchTrace("TranscodeCoreWrapper::RunBatch called");
    // A running encoder is not started again. The method returns true either way, so the value
    // says nothing about how the run turns out.
    if (mBatchEncoder->GetState() != BatchEncoder::kRunning)
        mBatchEncoder->Start();
    return true;
}

bool TranscodeCoreWrapper::StopBatch()
{
    BatchTrace("TranscodeCoreWrapper::StopBatch called");
    // An encoder that is already stopped is left alone, and the script gets true in that case as
    // well.
    if (mBatchEncoder->GetState() != BatchEncoder::kStopped)
        mBatchEncoder->Stop(true);
    return true;
}

ScriptStringList TranscodeCoreWrapper::GetFormatNameList()
{
    BatchTrace("TranscodeCoreWrapper::GetFormatNameList called");
    return mFormatNames;
}

ScriptObjectRef TranscodeCoreWrapper::CreateEncoderForFormat(const UTF16String& requested)
{
    BatchTrace("TranscodeCoreWrapper::CreateEncoderForFormat called");
    // The longer name is accepted as another name for "FLV | F4V". Any other text is looked up
    // exactly as given.
    const UTF16String name = requested == u"FLV | F4V (H.264)" ? UTF16String(u"FLV | F4V") : requested;
    auto found = mExporterModules.find(name);
    // An unknown format gives an empty reference, not an exception, so the caller has to test the
    // result.
    if (found == mExporterModules.end())
        return {};
    return ScriptObjectRef(new (ZjqCore::Heap{}) EncoderWrapper(found->second));
}

// Builds a plain script object and fills in what can be learned about the file. The record is
// returned even when the media cannot be opened; it then holds only the description.
ScriptObjectRef TranscodeCoreWrapper::GetSourceInfo(const UTF16String& path)
{
    BatchTrace("TranscodeCoreWrapper::GetSourceInfo called");
    ScriptObjectRef record(new (ZjqCore::Heap{}) ScriptTier::ScriptObject(true));
    QDR::InterfaceRef<FileMediaCreator> creator(new FileMediaCreator);
    creator->SetSourceFilePath(path);
    UTF16String description;
    UTF16String first, second;
    creator->GetSummaries(first, second);
    // Empty summaries are skipped and each remaining one ends in a line break, the last included:
    // "A" and "B" become "A\r\nB\r\n".
    for (const UTF16String& line : {first, second})
        if (!line.empty())
            description += line + u"\r\n";
    AddScriptProperty(record.Get(), "description", description);

    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData xmp;
    BE::ISequenceRef sequence;
    // A negative result means failure, and the sequence is tested as well because everything below
    // reads from it. A script can recognise this early return by the absence of "duration".
    if (creator->GetMedia(true, info, xmp, sequence) < 0 || !sequence)
        return record;
    ZjqCore::LiveObject* r = record.Get();
    // The sequence has defaults for the media it lacks (720 x 480, 48 kHz);
    // a script is told only what the source holds.
    if (TranscodeCore::SequenceHasVideo(sequence)) {
        const BE::FrameRect rect = sequence->GetFrameRect();
        const auto par = sequence->GetPixelAspectRatio();
        AddScriptProperty(r, "frameRate", sequence->GetVideoFrameRate().GetValue());
        // The rectangle holds edges, so the size is their difference: a left edge of 0 and a right
        // edge of 720 give 720.
        AddScriptProperty(r, "width", int32_t(rect.right - rect.left));
        AddScriptProperty(r, "height", int32_t(rect.bottom - rect.top));
        // The pixel aspect ratio is passed as two whole numbers, which keeps it exact where a
        // single quotient could be rounded.
        AddScriptProperty(r, "parX", int32_t(par.GetNumerator()));
        AddScriptProperty(r, "parY", int32_t(par.GetDenominator()));
        AddScriptProperty(r, "fieldType", FieldTypeText(sequence->GetFieldType()));
    }
    if (TranscodeCore::SequenceHasAudio(sequence)) {
        AddScriptProperty(r, "sampleRate", sequence->GetAudioFrameRate().GetValue());
        AddScriptProperty(r, "channelType", ChannelTypeText(sequence->GetAudioChannelType()));
    }
    // Set for every sequence that opened, whether it has video, audio or both, and given in
    // seconds.
    AddScriptProperty(r, "duration", sequence->GetEndTime().GetSeconds());
    return record;
}

ScriptStringList TranscodeCoreWrapper::GetSupportedImportFileTypes()
{
    BatchTrace("TranscodeCoreWrapper::GetSupportedImportFileTypes called");
    TranscodeCore::FileTypeList types;
    TranscodeCore::GetSupportedImportFileTypes(types);
    ScriptStringList out;
    for (const auto& type : types)
        out.push_back(ImportFileTypeText(type.mName, {type.mExtensions.begin(), type.mExtensions.end()}));
    return out;
}

ScriptObjectRef TranscodeCoreWrapper::CreateFileMediaComparator(const UTF16String& source, const UTF16String& output)
{
    BatchTrace("TranscodeCoreWrapper::CreateFileMediaComparator called");
    // The comparator's constructor opens both files and waits for their pending media, so this
    // call can take a while. An object comes back even if a file gave no sequence; its compare
    // methods deal with that.
    return ScriptObjectRef(new (ZjqCore::Heap{}) FileMediaComparator(source, output));
}

} // namespace QVTBatch
