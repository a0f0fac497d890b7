// A user preset of the WAV exporter saved as a user would make it: the
// exporter's defaults (48 kHz, 16-bit) in mono, named "Mono 48k".
#pragma once

#include <gtest/gtest.h>

#include "batch/BatchFactory.h"
#include "batch/HostConfig.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "writerhost/ExporterModule.h"

// The ASSERT macros return from this helper only, so a caller that goes on to use the preset has
// to check for a fatal failure itself.
inline void SaveMonoPreset(QVTBatch::IBatchFactory& factory, const zereviz::UTF16String& source,
                           const Zq::IExporterModuleRef& exporter, const zereviz::UTF16String& scratch)
{
    QVTBatch::IBatchItemGroupRef group;
    ASSERT_GE(factory.CreateBatchItemGroup(source, group), 0);
    auto item = factory.CreateBatchItem(group, exporter, scratch, {}, {}, 0, {}, {});
    ASSERT_TRUE(item && item->GetPreset());
    // The channel count and the name are set on this clone, not on the preset that the batch item
    // holds.
    TranscodeCore::IPresetRef preset = item->GetPreset()->Clone();
    QDR::InterfaceRef<Kvx::IExporterParam> channels;
    preset->GetExportParamContainer()->FindParam(channels, u"KSTVAudioNumChannels", true);
    ASSERT_TRUE(channels);
    // The value is set through the editor interface of the parameter that was found, so both
    // references must be non-null before SetValue is reached.
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(channels.Get_NoThrow());
    ASSERT_TRUE(editor);
    Kvx::ParamValue<int32_t> mono(1);
    editor->SetValue(&mono);
    preset->SetPresetName(u"Mono 48k");
    // The file goes into the user preset folder under the same name that the preset carries.
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, QVTBatch::MakeUserPresetFolder() +
                                                                                   u"/Mono 48k.epr"),
              0);
}
