// A long operation that runs on its own and reports on a station of its
// own: progress (UpdateOperationProgressMessage) and, at the end,
// OperationCompleteMessage, both posted to the UI thread.
#pragma once

#include "QDR/QDRUnknown.h"
#include "QDR/Station.h"
#include "qelcore/String.h"

namespace QDR {

class IBatchOperation : public QDRUnknown {
public:
    static constexpr IID kIID{0xC3733A5A, 0xC7AB, 0x40F8, {0xBE, 0xB1, 0xBC, 0xEC, 0xD8, 0x7F, 0x91, 0x62}};

    // The station on which the operation's messages travel.
    virtual StationID GetStationID() = 0;
    virtual zereviz::UTF16String GetDescription() = 0;
    // Starts the work and returns at once; true when it was handed over.
    virtual bool Start() = 0;
    // Asks the work to stop and returns when it has.
    virtual void Abort() = 0;
};

} // namespace QDR
