// What the loader needs of the libraries below it (the frame library and
// the media layer): their start-up, the main window, and the routines that
// go into the legacy records. Kept in one place so the loader's own logic
// does not depend on which of them the build has.
#pragma once

#include "sdk/PiSuites.h"

namespace Zq::lower {

void Initialize();
void Shutdown();

void SetMainWindow(void* window);
// The media layer's main window; throws when it has none to give.
void* GetMainWindow();
// Redraws the main window and its children.
void RedrawMainWindow();

// The frame library's routines for the vovi table (slot 7 excepted) and
// for BottleRec; slots it does not have stay null.
void FillVoviTable(PlugVoviFuncs& table);
void FillBottleRec(BottleRec& bottle);
// The packed pixel aspect ratio of a frame (numerator in the high 16 bits).
uint32_t GetPackedPixelAspectRatio(void* frame);

} // namespace Zq::lower
