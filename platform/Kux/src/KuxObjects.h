// The broker's own objects. Every object starts with a kind tag and a count,
// and is in the live set while it exists, so a foreign pointer is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kux::detail {

enum : uint32_t {
  kAtom = 0x4B416174,
  kError = 0x4B457272,
  kContainer = 0x4B436E74,
  kBuffer = 0x4B427566,
  kCacheID = 0x4B436964,
  kCacheSet = 0x4B437374,
  kCachePurge = 0x4B437067,
  kFilter = 0x4B466C74,
  kProgress = 0x4B50726F,
};

struct Obj {
  uint32_t kind;
  std::atomic<int32_t> count;
};

struct Atom : Obj {
  std::string text;
};

struct Error : Obj {
  Atom* message;
  Atom* component;
  int32_t id;
  bool permanent;
};

// What every container holds at the one offset GetOffsetToPrimaryInstance
// answers: class-name text, signature text, instance.
struct PrimaryInstance {
  const char* className;
  const char* signature;
  void* instance;
};

struct ContainerImpl;

struct Container {
  uint32_t kind;
  int32_t unused;
  PrimaryInstance primary;
  ContainerImpl* impl;
};

// Stream state behind a stream container.
class StreamData {
public:
  virtual ~StreamData() = default;
  virtual void* Read(void* buf, int32_t count, int32_t* got) = 0;
  virtual void* Write(const void* buf, int32_t count) = 0;
  virtual void* CreateRewindable(void** out) = 0;
  virtual void* Rewind() = 0;
  virtual void* CreatePositionable(void** out) = 0;
  virtual void* Mark(int32_t* out) = 0;
  virtual void* Seek(int32_t a, int32_t b) = 0;
};

// Registry of live objects; true when the pointer is a live object of that kind.
bool IsLive(const void* p, uint32_t kind);
void AddLive(const void* p);
void RemoveLive(const void* p);

// Call record hook.
void Note(const char* proc, const void* object);

Atom* NewAtom(const char* text);
void DeleteAtom(Atom* a);
void* NewErrorRef(const char* text, const char* component, int32_t id);
void* CoreError(int32_t code);
Container* MakeContainer(void* instance, const char* className, const char* signature, void (*del)(void*),
                         StreamData* stream);
StreamData* ContainerStream(void* container);  // null for a non-stream
void RegisterBuiltin(const char* iface, const char* method, const char* proc, void* p);

void RegisterStreams();
void RegisterFilters();
void RegisterCache();

}  // namespace Kux::detail
