// Named kernel objects between two processes of one user, in their POSIX
// form: manual-reset events and page-file mappings as shared-memory objects
// ("/" + name), and child processes watched through process descriptors.
// Every object is created exclusively with mode 0600; an opened one must
// belong to this user, grant nothing to group or others and be large enough.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Win32 {

struct SharedEvent;
struct SharedMapping;
struct ProcessWatch;

// The object's name in the shared-memory namespace: "/" + name.
std::string SharedObjectPath(const std::string& name);

// A manual-reset event, not signalled. An object of that name left by this
// user (a dead process whose ID came back) is removed and made again; one
// of another user makes it fail (nullptr). The creator removes the name
// when it closes the event.
SharedEvent* CreateSharedEvent(const std::string& name);
// Opens an event that another process of this user created; nullptr when
// it is missing, foreign, open to others or not an event.
SharedEvent* OpenSharedEvent(const std::string& name);
void SetSharedEvent(SharedEvent* event);
void ResetSharedEvent(SharedEvent* event);
bool IsSharedEventSet(SharedEvent* event);
void CloseSharedEvent(SharedEvent* event);

// Waits without time limit until the event is signalled (0) or the watched
// process has ended (1; `process` may be null). -1 when the wait fails.
int WaitForEventOrProcess(SharedEvent* event, ProcessWatch* process);
// The same for at most `milliseconds` (negative: no limit): 2 when the time
// ran out first.
int WaitForEventOrProcess(SharedEvent* event, ProcessWatch* process, int64_t milliseconds);

// A mapping of `size` bytes, zero-filled, created as CreateSharedEvent
// creates events. The creator removes the name when it closes it.
SharedMapping* CreateSharedMapping(const std::string& name, uint64_t size);
// Opens a mapping of this user of at least `minimumSize` bytes; nullptr
// when it is missing, foreign, open to others or smaller.
SharedMapping* OpenSharedMapping(const std::string& name, uint64_t minimumSize);
uint64_t SharedMappingSize(SharedMapping* mapping);
// Maps the first `size` bytes (at most the mapping's size); nullptr on failure.
void* MapSharedView(SharedMapping* mapping, uint64_t size, bool writable);
void UnmapSharedView(void* view, uint64_t size);
void CloseSharedMapping(SharedMapping* mapping);

// Whether an object of that name exists, and its permission bits (-1 when
// it does not).
bool SharedObjectExists(const std::string& name);
int SharedObjectMode(const std::string& name);
// Removes a name of this user's (a stale object); false when none was removed.
bool RemoveSharedObject(const std::string& name);
// Removes this user's objects whose names start with one of `prefixes`
// followed by an application type of one or two digits and a process ID,
// where no process of any such reading runs any more (left by a process
// that was killed). The number removed.
int RemoveStaleSharedObjects(const std::vector<std::string>& prefixes);

// Starts `path` with this argument vector (argv[0] is the path), never
// through a shell, with no descriptor but the standard streams. The watch
// sees the child end; nullptr when it could not be started.
ProcessWatch* SpawnWatchedProcess(const std::string& path, const std::vector<std::string>& arguments);
// Watches a running process of this user for its end; nullptr when it is gone.
ProcessWatch* WatchProcess(uint32_t processId);
uint32_t WatchedProcessId(ProcessWatch* process);
bool WatchedProcessHasEnded(ProcessWatch* process);
// For a started child: waits for its end and gives its exit code as a
// signed byte (exit(-1) gives -1); -1000 - signal when a signal ended it.
int WaitForWatchedProcessExit(ProcessWatch* process);
// Ends a started child that does not answer (a hung or stopped helper).
void TerminateWatchedProcess(ProcessWatch* process);
// Closes the watch; a started child that still runs is reaped when it ends.
void CloseProcessWatch(ProcessWatch* process);

uint32_t CurrentProcessId();
uint32_t ParentProcessId();

namespace testing {
// Objects are checked against this owner instead of the real user ID
// (a second user's objects, for tests); negative restores the real one.
void SetSharedObjectOwnerForTesting(int64_t uid);
// The next `count` mapping creations fail.
void FailNextSharedMappingCreations(int count);
} // namespace testing

} // namespace Win32
