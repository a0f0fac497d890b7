// Counted start-up and shut-down of the video filter host, the built-in
// effect registration, and the handlers of plug-ins that meta plug-ins
// provide.
#pragma once

#include <cstdint>

#include "QDR/ImmutableString.h"
#include "effecthost/FilterPlugins.h"
#include "plugloader/MetaPlugin.h"
#include "qelcore/String.h"

namespace Zq::EffectHost {

// The first call registers the classes, the KF module factory and the
// notifier station; every call starts the video renderer and the importer
// host first. Always 0.
int Initialize();
// The last call disposes the station; every call stops the video renderer
// and the importer host. Always 0.
int Shutdown();
// Not counted: the number of Initialize calls not yet matched.
int GetStartCount();

// A built-in KF effect: the shared KF module factory makes and keeps a
// module for it. Throws QDR::NullInterfaceException without the factory.
void RegisterHostKFFilter(void* entry, const zereviz::UTF16String& name, const QDR::ImmutableString& matchName,
                          const zereviz::UTF16String& category);

// Kind 6: a filter record for the provided plug-in, handed to the legacy
// filter module factory ("kCutwellVideoFilterFactoryClassID").
void HandleMetaFilter(MetaPluginModule::Ptr module, const KLXPGetPluginParam& record);
// Kind 8: the same body with the transition record and factory; until the
// transition record maker is installed it makes nothing.
void HandleMetaTransition(MetaPluginModule::Ptr module, const KLXPGetPluginParam& record);

// Makes the record of a provided transition (filled with the transitions).
using MetaRecordMaker = QDR::InterfaceRef<QDR::QDRUnknown> (*)(MetaPluginModule::Ptr module, void* entry,
                                                               int32_t entryRef, int32_t index);
void SetMetaTransitionRecordMaker(MetaRecordMaker maker);

inline constexpr char kVideoFilterNotifierStation[] = "Zq.VideoFilterNotifierStation";
inline constexpr char kKFFilterStation[] = "Zq.KFFilterStation";

} // namespace Zq::EffectHost
