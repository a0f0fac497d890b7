// The help client: start-up for a product and language, then a page by key.
#pragma once

#include <cstdint>
#include <string>

// 0 when the client started.
int32_t InitializeTollanHelpClient(const std::string& productID, const std::string& language, int32_t flags);
// 0 when the page was shown.
int32_t DisplayTollanHelpClientPage(const std::string& pageKey);

namespace zhclient::testing {
// The two answers of the calls above; ResetAnswers restores the standing
// ones (start-up 0, page 1). The last arguments are kept for reading.
void SetAnswers(int32_t initialize, int32_t displayPage);
void ResetAnswers();
struct Calls {
    std::string productID, language, pageKey;
    int32_t flags = -1;
    int initializeCount = 0, displayCount = 0;
};
Calls GetCalls();
} // namespace zhclient::testing
