// The export-settings dialog's own user-interface choices kept between
// runs, over the application preferences (section "QVT"). Stores nothing
// itself.
#pragma once

#include <cstdint>

#include "qelcore/String.h"

namespace QVT::foundation {
class CPreferences;
}

namespace QVT {

inline constexpr char kPrefSummaryExpanded[] = "SummaryExpanded";
inline constexpr char kPrefAspect[] = "Aspect";
inline constexpr char kPrefSourceViewPercent[] = "SourceViewPercent";
inline constexpr char kPrefOutputViewPercent[] = "OutputViewPercent";
inline constexpr char kPrefSource[] = "Source";
// GetPreviewAspect's answer when no aspect is stored.
inline constexpr int32_t kPreviewAspectMissing = int32_t(0x80000000);

class UIPreferences {
public:
    UIPreferences();
    virtual ~UIPreferences();

    // 0 with a stored position, -1 with the defaults (0, 0, 1151, 686).
    int32_t GetSettingsWindowPos(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);
    // 0 when stored, -1 otherwise.
    int32_t SetSettingsWindowPos(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // True when nothing is stored.
    bool GetSummaryExpanded();
    int32_t SetSummaryExpanded(bool expanded);
    // 0 with the stored value, kPreviewAspectMissing (and 0) without one.
    int32_t GetPreviewAspect(int32_t& aspect);
    int32_t SetPreviewAspect(int32_t aspect);
    // Zoom levels; 0 (fit) when nothing is stored.
    void GetSourceViewPercent(int32_t& level);
    void GetOutputViewPercent(int32_t& level);
    int32_t SetSourceViewPercent(int32_t level);
    int32_t SetOutputViewPercent(int32_t level);
    void SetSource(const zereviz::UTF16String& name);

private:
    foundation::CPreferences* mPreferences;
};

} // namespace QVT
