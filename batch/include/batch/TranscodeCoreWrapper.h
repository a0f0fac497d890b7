// The engine's script object, handed out by the script function
// "getTranscodeCore": runs and stops the queue, lists the formats, makes
// encoder objects and media comparators, and describes sources.
#pragma once

#include <map>
#include <vector>

#include "batch/BatchEncoder.h"
#include "batch/ScriptBinding.h"
#include "writerhost/ExporterModule.h"

namespace QVTBatch {

// The texts scripts read for the media layer's field and channel types;
// any other value gives the empty text.
QVTBATCH_EXPORT zereviz::UTF16String FieldTypeText(int32_t fieldType);
QVTBATCH_EXPORT zereviz::UTF16String ChannelTypeText(int32_t channelType);
// One importable type as scripts list it: "e1,e2;description".
QVTBATCH_EXPORT zereviz::UTF16String ImportFileTypeText(const zereviz::UTF16String& description,
                                                        const std::vector<zereviz::UTF16String>& extensions);

class QVTBATCH_EXPORT TranscodeCoreWrapper : public ScriptTier::ScriptObject {
public:
    // Raises QDR::NullInterfaceException without a batch encoder or with an
    // empty module in its list.
    TranscodeCoreWrapper();

    bool RunBatch();
    bool StopBatch();
    ScriptStringList GetFormatNameList();
    ScriptObjectRef CreateEncoderForFormat(const zereviz::UTF16String& name);
    ScriptObjectRef GetSourceInfo(const zereviz::UTF16String& path);
    ScriptStringList GetSupportedImportFileTypes();
    ScriptObjectRef CreateFileMediaComparator(const zereviz::UTF16String& source, const zereviz::UTF16String& output);

protected:
    ~TranscodeCoreWrapper() override;

private:
    std::vector<zereviz::UTF16String> mFormatNames;
    std::map<zereviz::UTF16String, Zq::IExporterModuleRef> mExporterModules;
    IBatchEncoderRef mBatchEncoder;
};

} // namespace QVTBatch
