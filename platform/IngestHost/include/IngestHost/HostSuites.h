// The host's media suites (sdk/HostMediaSuites.h) as this library provides
// them: registration with the suite registry, and what tests and the host
// may ask of the state behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "FrameKit/FrameKit.h"
#include "IngestHost/IngestHost.h"
#include "sdk/HostMediaSuites.h"

namespace IngestHost {

// Publishes every suite of this library with HoneybellSupport (the
// Sequence Render Suite is VisionRender's). Called by Initialize; safe to
// call again.
void RegisterHostSuites();

// The tables, for callers in this process that need no registry.
const CwlVOviSuite1* GetVOviSuite();
const CwlVOvi2Suite3* GetVOvi2Suite();
const CwlVOviCreator2Suite3* GetVOviCreatorSuite();
const CwlVOviCacheSuite3* GetVOviCacheSuite();
const CwlTimeSuite1* GetTimeSuite();
const CwlMemoryManagerSuite3* GetMemoryManagerSuite();
const FwlStringSuite1* GetStringSuite();
const FwlAsyncFileReaderSuite1* GetAsyncFileReaderSuite();
const CwlThreadedWorkSuite2* GetThreadedWorkSuite();
const CwlMediaAcceleratorSuite3* GetMediaAcceleratorSuite();
const ImporterFileManagerSuite2* GetImporterFileManagerSuite();
const ImporterFailureSuite1* GetImporterFailureSuite();
// What an importer told through the Importer Failure Suite on this thread
// since the last take; empty when nothing.
ImportFailureDetail TakePendingImportFailure();
const CwlLegacySuite1* GetLegacySuite1();
const CwlLegacySuite2* GetLegacySuite2();

// The frame cache behind the VOvi Cache Suite: least recently used frames
// go first once the cached bytes pass the budget (64 MiB by default). A
// file read straight through (lookups that find nothing, several in a row)
// keeps only its newest frame of those not asked for again.
namespace FrameCache {
void SetBudget(uint64_t bytes);
uint64_t GetCachedBytes();
size_t GetEntryCount();
// Drops every cached frame of a file (0 drops everything).
void Purge(int32_t fileKey);
// Waits up to `milliseconds` for a frame of the file, stream and number in
// the format (0 fields match anything) to be cached; a new handle the
// caller disposes of, or null when none came. It ends one ExpectFrame of
// the frame.
CwlVOviHandle WaitForFrame(int32_t fileKey, int32_t stream, int64_t frameNumber, const CwlVOviCacheFormat& format,
                           int32_t milliseconds);
// Before an asynchronous read is asked for: the frame, once added, stays
// until WaitForFrame takes it or CancelExpectedFrame ends the wait.
void ExpectFrame(int32_t fileKey, int32_t stream, int64_t frameNumber);
void CancelExpectedFrame(int32_t fileKey, int32_t stream, int64_t frameNumber);
} // namespace FrameCache

// What plug-ins told the memory manager and the importer file manager.
uint32_t GetReservedMemory(int32_t pluginID);
// Reservations with purge callbacks (Memory Manager entries 2 to 4): the
// bytes one holds, how many are registered, the budget (4 GiB by default)
// past which the others' callbacks run, and running every callback now.
uint64_t GetRegisteredReservation(uint32_t registrationID);
size_t GetReservationCount();
void SetReservationBudget(uint64_t bytes);
void PurgeReservedMemory();
int32_t GetOpenFileCount(int32_t fileKey, int32_t stream);

// For tests: the reads asked of the Async File Reader Suite since the
// process started, and every Media Accelerator Suite call made to fail.
uint64_t GetAsyncReadCount();
void SetAcceleratorSuiteFails(bool fail);

// A VOvi handle for a frame (the caller disposes of it through the VOvi
// Suite), and the frame behind any handle the suites made; empty for a
// memory frame or a bad handle.
CwlVOviHandle NewVOviHandle(const FK::VideoFrameRef& frame);
FK::VideoFrameRef GetFrameOfHandle(CwlVOviHandle handle);

} // namespace IngestHost
