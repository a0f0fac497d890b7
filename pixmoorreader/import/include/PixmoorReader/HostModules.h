// The host modules bound by Initialize, process-wide: they stay valid until
// the library is unloaded and nothing releases them.
#pragma once

#include "QRILoaderLibrary_v3/QRIModules.h"

namespace PixmoorReader {

struct HostModules {
    QRI::QRIMovieModule* movie = nullptr;
    QRI::QRISceneModule* scene = nullptr;
    QRI::QRILayerModule* layer = nullptr;
    QRI::QRIFrameModule* frame = nullptr;
    QRI::QRIShapeModule* shape = nullptr;
    QRI::QRITextModule* text = nullptr;
    QRI::QRILibraryModule* library = nullptr;
    QRI::QRIItemInstanceModule* instance = nullptr;
    QRI::QRIMathModule* math = nullptr;
    QRI::QRIDialogModule* dialog = nullptr;
    QRI::QRIBitmapModule* bitmap = nullptr;
    QRI::QRIUtilsModule* utils = nullptr;
    QRI::QRISoundModule* sound = nullptr;
    QRI::QRIGraphicsModule* graphics = nullptr;
};

HostModules& Host();

// The record the Movie module filled at the start of the current import.
QRI::HostImportInfo& CurrentImportInfo();

} // namespace PixmoorReader
