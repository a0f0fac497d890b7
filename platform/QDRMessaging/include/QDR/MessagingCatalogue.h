// Every interface ID that QDRMessaging defines, in one place.
#pragma once

#include "QDR/BatchOperation.h"
#include "QDR/Listener.h"
#include "QDR/ThreadedWorkQueue.h"

namespace QDR::MessagingCatalogue {

inline constexpr IID kIID_IBatchOperation = IBatchOperation::kIID;             // {C3733A5A-C7AB-40F8-BEB1-BCECD87F9162}
inline constexpr IID kIID_IThreadedQueueRequest = IThreadedQueueRequest::kIID; // {793307D6-FE55-4055-B134-3AAFB14D0A74}
inline constexpr IID kIID_ISafeListener = ISafeListener::kIID;                 // {C51D0DEC-EFE2-48EE-8514-FAEB6D01C8F8}
inline constexpr IID kIID_ThreadedWorkQueue = ThreadedWorkQueue::kIID;         // {03AF7C95-5E97-4EC2-95B4-DC8C0EB2C27F}

} // namespace QDR::MessagingCatalogue
