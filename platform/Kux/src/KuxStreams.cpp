// Stream factory, stream containers, filters and progress objects.
#include "KuxObjects.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>

namespace Kux::detail {
namespace {

// Common answer for unusable arguments and for handles with no stream or live object behind them.
// Elsewhere here code 2 means an operation that is not offered and code 5 a failed file operation.
void* Bad() { return CoreError(3); }

// Positionable stream over bytes held by the broker. Seek(offset, origin):
// origin 0 from the start, 1 from the current position, 2 from the end.
class MemoryStream : public StreamData {
public:
  // Takes the bytes by value and moves them in, so a temporary is not copied again, while Clone,
  // passing its own member, gets a real copy.
  explicit MemoryStream(std::vector<unsigned char> bytes = {}) : bytes_(std::move(bytes)) {}
  void* Read(void* buf, int32_t count, int32_t* got) override {
    // A null buffer is accepted when count is 0, since nothing is copied then.
    if (count < 0 || (!buf && count)) return Bad();
    // Seek sets no upper limit, so pos_ may lie past the end; the inner min keeps the unsigned
    // subtraction from wrapping. With 10 bytes, position 7 and count 5, n is 3; at position 12 it
    // is 0.
    size_t n = std::min<size_t>(size_t(count), bytes_.size() - std::min(pos_, bytes_.size()));
    if (n) std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    // Reaching the end is not an error: the call succeeds with fewer bytes than asked for, or 0,
    // so callers have to look at got.
    if (got) *got = int32_t(n);
    return nullptr;
  }
  void* Write(const void* buf, int32_t count) override {
    if (count < 0 || (!buf && count)) return Bad();
    // Writing past the end grows the buffer, and resize fills any gap with zeros. With 4 bytes,
    // position 6 and count 2, the size becomes 8 and bytes 4 and 5 are zero. A write inside the
    // data overwrites it and keeps the size.
    if (pos_ + size_t(count) > bytes_.size()) bytes_.resize(pos_ + size_t(count));
    if (count) std::memcpy(bytes_.data() + pos_, buf, size_t(count));
    pos_ += size_t(count);
    return nullptr;
  }
  void* CreateRewindable(void** out) override { return Clone(out); }
  void* Rewind() override {
    pos_ = 0;
    return nullptr;
  }
  void* CreatePositionable(void** out) override { return Clone(out); }
  void* Mark(int32_t* out) override {
    if (out) *out = int32_t(pos_);
    return nullptr;
  }
  void* Seek(int32_t offset, int32_t origin) override {
    // An unknown origin gives -1, which the next check refuses.
    int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(pos_) : origin == 2 ? int64_t(bytes_.size()) : -1;
    // The sum is done in 64 bits, so adding the offset cannot overflow an int32_t. With 10 bytes,
    // offset -3 from the end gives 7, while -11 gives -1 and is refused with the position
    // unchanged.
    if (base < 0 || base + offset < 0) return Bad();
    pos_ = size_t(base + offset);
    return nullptr;
  }

private:
  // An independent stream: a copy of the bytes with its own position.
  void* Clone(void** out) {
    if (!out) return Bad();
    // Only the bytes are passed on, so the new stream starts at position 0 wherever this one
    // stands, and later writes to either do not show in the other.
    auto* s = new MemoryStream(bytes_);
    *out = MakeContainer(s, "KuxMemoryStream", "KuxPositionableStreamInterface", nullptr, s);
    return nullptr;
  }
  std::vector<unsigned char> bytes_;
  size_t pos_ = 0;
};

// Stream over an open file. Reading and writing share one file position, and requests for
// independent copies are answered with code 2 because the single fstream cannot be duplicated.
class FileStream : public StreamData {
public:
  explicit FileStream(std::fstream f) : f_(std::move(f)) {}
  void* Read(void* buf, int32_t count, int32_t* got) override {
    if (count < 0 || (!buf && count)) return Bad();
    f_.read(static_cast<char*>(buf), count);
    // gcount has to be read before any other unformatted input on the stream, since that would
    // replace it.
    if (got) *got = int32_t(f_.gcount());
    // A read that hits the end sets eofbit and failbit. Without clearing them, later reads, writes
    // and tellg calls would fail, so the end of the file shows only as a short count.
    f_.clear();
    return nullptr;
  }
  void* Write(const void* buf, int32_t count) override {
    if (count < 0 || (!buf && count)) return Bad();
    f_.write(static_cast<const char*>(buf), count);
    // Success means the fstream took the bytes, which may still sit in its buffer. After a failure
    // the error state stays set until a Read or Seek clears it.
    return f_ ? nullptr : CoreError(5);
  }
  void* CreateRewindable(void**) override { return CoreError(2); }
  void* Rewind() override { return Seek(0, 0); }
  void* CreatePositionable(void**) override { return CoreError(2); }
  void* Mark(int32_t* out) override {
    if (out) *out = int32_t(f_.tellg());
    return nullptr;
  }
  void* Seek(int32_t offset, int32_t origin) override {
    // Any origin other than 0 or 1 counts from the end here, whereas MemoryStream refuses values
    // other than 0, 1 and 2.
    auto dir = origin == 0 ? std::ios::beg : origin == 1 ? std::ios::cur : std::ios::end;
    // seekg does nothing while failbit is set, so an earlier failure has to be cleared before the
    // position can move.
    f_.clear();
    f_.seekg(offset, dir);
    // Puts the write position where the read position landed, so a following Write starts at the
    // place just sought.
    f_.seekp(f_.tellg());
    return f_ ? nullptr : CoreError(5);
  }

private:
  std::fstream f_;
};

using ReadCB = void* (*)(void*, void*, int32_t, int32_t*);
using WriteCB = void* (*)(void*, const void*, int32_t);
using MakeCB = void* (*)(void*, void**);
using RewindCB = void* (*)(void*);
using MarkCB = void* (*)(void*, int32_t*);
using SeekCB = void* (*)(void*, int32_t, int32_t);
using DeleteCB = void (*)(void*);

// A client stream: every call goes to the client's procedures.
class ClientStream : public StreamData {
public:
  // Handed to each procedure as its first argument. This class does not delete it; the delete
  // procedure goes to MakeContainer instead.
  void* obj = nullptr;
  // Any of these procedures may stay null; the matching call then answers code 2 instead of
  // jumping through a null pointer. A simple client stream, for instance, sets only read and
  // write.
  ReadCB read = nullptr;
  WriteCB write = nullptr;
  MakeCB makeRewindable = nullptr;
  RewindCB rewind = nullptr;
  MakeCB makePositionable = nullptr;
  MarkCB mark = nullptr;
  SeekCB seek = nullptr;
  void* Read(void* buf, int32_t count, int32_t* got) override {
    return read ? read(obj, buf, count, got) : CoreError(2);
  }
  void* Write(const void* buf, int32_t count) override { return write ? write(obj, buf, count) : CoreError(2); }
  void* CreateRewindable(void** out) override { return makeRewindable ? makeRewindable(obj, out) : CoreError(2); }
  void* Rewind() override { return rewind ? rewind(obj) : CoreError(2); }
  void* CreatePositionable(void** out) override { return makePositionable ? makePositionable(obj, out) : CoreError(2); }
  void* Mark(int32_t* out) override { return mark ? mark(obj, out) : CoreError(2); }
  void* Seek(int32_t a, int32_t b) override { return seek ? seek(obj, a, b) : CoreError(2); }
};

StreamData* StreamOf(void* container) { return ContainerStream(container); }

}  // namespace

extern "C" {
// The C entry points from here to Seek share one pattern: note the call, find the stream state
// behind the container, and forward to its virtual method. A container without a stream gets
// Bad().
static void* KuxSimpleStreamRead(void* c, void* buf, int32_t count, int32_t* got) {
  Note("KuxSimpleStreamReadProc", c);
  // Cleared before the container is looked up, so a caller that ignores the error sees 0 bytes and
  // not a stale count.
  if (got) *got = 0;
  StreamData* s = StreamOf(c);
  return s ? s->Read(buf, count, got) : Bad();
}
static void* KuxSimpleStreamWrite(void* c, const void* buf, int32_t count) {
  Note("KuxSimpleStreamWriteProc", c);
  StreamData* s = StreamOf(c);
  return s ? s->Write(buf, count) : Bad();
}
static void* KuxRewindableCreate(void* c, void** out) {
  Note("KuxRewindableStreamCreateIndependentlyRewindableStreamProc", c);
  StreamData* s = StreamOf(c);
  return s ? s->CreateRewindable(out) : Bad();
}
static void* KuxRewindableRewind(void* c) {
  Note("KuxRewindableStreamRewindProc", c);
  StreamData* s = StreamOf(c);
  return s ? s->Rewind() : Bad();
}
static void* KuxPositionableCreate(void* c, void** out) {
  Note("KuxPositionableStreamCreateIndependentlyPositionableStreamProc", c);
  StreamData* s = StreamOf(c);
  return s ? s->CreatePositionable(out) : Bad();
}
static void* KuxPositionableMark(void* c, int32_t* out) {
  Note("KuxPositionableStreamMarkProc", c);
  // Preset for the same reason as the count in Read: a refused handle leaves a defined position of
  // 0.
  if (out) *out = 0;
  StreamData* s = StreamOf(c);
  return s ? s->Mark(out) : Bad();
}
static void* KuxPositionableSeek(void* c, int32_t a, int32_t b) {
  Note("KuxPositionableStreamSeekProc", c);
  StreamData* s = StreamOf(c);
  return s ? s->Seek(a, b) : Bad();
}

static void* KuxNewPositionableMemoryStream(void** out) {
  Note("KuxNewPositionableMemoryStreamProc", nullptr);
  if (!out) return Bad();
  auto* s = new MemoryStream;
  *out = MakeContainer(s, "KuxMemoryStream", "KuxPositionableStreamInterface", nullptr, s);
  return nullptr;
}
// NewPositionableBufferStream(out, bytes, size): a copy of the caller's bytes.
static void* KuxNewPositionableBufferStream(void** out, const void* bytes, size_t size) {
  Note("KuxNewPositionableBufferStreamProc", bytes);
  // Null bytes with size 0 are allowed and make an empty stream; null with a nonzero size is
  // refused before the range is copied.
  if (!out || (!bytes && size)) return Bad();
  auto* p = static_cast<const unsigned char*>(bytes);
  // The vector copies the range, so the caller may change or free its buffer once this returns.
  auto* s = new MemoryStream(std::vector<unsigned char>(p, p + size));
  *out = MakeContainer(s, "KuxBufferStream", "KuxPositionableStreamInterface", nullptr, s);
  return nullptr;
}
// NewPositionableFileStream(out, path, mode): mode "r" reads an existing
// file, "w" creates or truncates one for reading and writing.
static void* KuxNewPositionableFileStream(void** out, const char* path, const char* mode) {
  Note("KuxNewPositionableFileStreamProc", path);
  if (!out || !path || !mode) return Bad();
  *out = nullptr;
  std::ios::openmode m;
  // The mode must match exactly, so "rb" is refused. By now the output is null, so a bad mode or a
  // failed open does not leave an old pointer there.
  if (std::strcmp(mode, "r") == 0)
    m = std::ios::in | std::ios::binary;
  else if (std::strcmp(mode, "w") == 0)
    m = std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary;
  else
    return Bad();
  // Without the out flag, mode "r" fails on a missing file, and later writes to that stream answer
  // code 5. In mode "w" the trunc flag is what lets in and out together create the file.
  std::fstream f(path, m);
  if (!f.is_open()) return CoreError(5);
  // The open file moves into the stream object, so the local f no longer owns it and does not
  // close it on return.
  auto* s = new FileStream(std::move(f));
  *out = MakeContainer(s, "KuxFileStream", "KuxFileStreamInterface", nullptr, s);
  return nullptr;
}
// Shared last step of the three client constructors. The client's object becomes the container's
// instance, with del as its delete procedure, while the ClientStream goes along as the stream
// state that reaches the same object.
static void* NewClient(void** out, const char* signature, void* obj, DeleteCB del, ClientStream* s) {
  s->obj = obj;
  *out = MakeContainer(obj, "KuxClientStream", signature, del, s);
  return nullptr;
}
static void* KuxNewClientSimpleStream(void** out, void* obj, ReadCB r, WriteCB w, DeleteCB del) {
  Note("KuxNewClientSimpleStreamProc", obj);
  if (!out) {
    // The constructor takes charge of obj even when it fails: with no place for the result, obj is
    // deleted at once, so the caller must not delete it again after an error.
    if (del) del(obj);
    return Bad();
  }
  auto* s = new ClientStream;
  s->read = r;
  s->write = w;
  // The signature decides which methods can be found for the container; RegisterStreams registers
  // only Read and Write under this one.
  return NewClient(out, "KuxClientSimpleStreamInterface", obj, del, s);
}
static void* KuxNewClientRewindableStream(void** out, void* obj, ReadCB r, WriteCB w, MakeCB cir, RewindCB rw,
                                          DeleteCB del) {
  Note("KuxNewClientRewindableStreamProc", obj);
  if (!out) {
    if (del) del(obj);
    return Bad();
  }
  // The positionable procedures are left null, so a call that reaches them answers code 2.
  auto* s = new ClientStream;
  s->read = r;
  s->write = w;
  s->makeRewindable = cir;
  s->rewind = rw;
  return NewClient(out, "KuxClientRewindableStreamInterface", obj, del, s);
}
static void* KuxNewClientPositionableStream(void** out, void* obj, ReadCB r, WriteCB w, MakeCB cir, RewindCB rw,
                                            MakeCB cip, MarkCB mk, SeekCB sk, DeleteCB del) {
  Note("KuxNewClientPositionableStreamProc", obj);
  if (!out) {
    if (del) del(obj);
    return Bad();
  }
  auto* s = new ClientStream;
  s->read = r;
  s->write = w;
  s->makeRewindable = cir;
  s->rewind = rw;
  s->makePositionable = cip;
  s->mark = mk;
  s->seek = sk;
  // Uses the same signature as the memory streams, so client positionable streams are served by
  // the same registered entry points.
  return NewClient(out, "KuxPositionableStreamInterface", obj, del, s);
}
}

// ---- filters (data sinks) -----------------------------------------------------

namespace {
using CloseCB = void (*)(void*);
using IntCB = int32_t (*)(void*);

// One link in a chain of data sinks. Each link holds a counted reference to the next, so releasing
// the head can free the whole chain. A link with no write procedure passes the bytes on if it has
// a target and drops them if not.
struct Filter : Obj {
  Filter* target = nullptr;  // counted
  void* obj = nullptr;
  WriteCB write = nullptr;
  CloseCB close = nullptr;
  IntCB third = nullptr;
  DeleteCB del = nullptr;
  // Set only by the two constructors that take a target. Giving a plain sink a target later
  // through SetDataSink does not change it.
  bool isFilter = false;
  // Stays at 1 after a failed write until ResetChainState, even if later writes succeed.
  int32_t chainState = 0;
  std::mutex lock;
};

// The live set is asked before the cast, so a foreign or released pointer becomes null instead of
// being read as a Filter. The result is borrowed: no reference is added.
Filter* AsFilter(void* p) { return IsLive(p, kFilter) ? static_cast<Filter*>(p) : nullptr; }

// The starting count of 1 belongs to the caller. The kind and count are filled in before AddLive,
// so the object is not in the live set half made.
Filter* NewFilterObj() {
  auto* f = new Filter;
  f->kind = kFilter;
  f->count = 1;
  AddLive(f);
  return f;
}
// Declared early because destroying a filter releases its target, which may destroy that one in
// turn.
void ReleaseFilter(Filter* f);
void DestroyFilter(Filter* f) {
  // Leaves the live set first, so if the delete procedure calls back with this pointer, the entry
  // points refuse it. The object's memory goes last, since obj and target are still read from it.
  RemoveLive(f);
  if (f->del) f->del(f->obj);
  if (f->target) ReleaseFilter(f->target);
  delete f;
}
void ReleaseFilter(Filter* f) {
  // fetch_sub answers the value before the subtraction, so 1 means this was the last reference,
  // and only one thread can see it.
  if (f->count.fetch_sub(1) == 1) DestroyFilter(f);
}
}  // namespace

extern "C" {
// With neither write procedure nor target, such an object accepts every valid block and discards
// it.
static void* KuxFilterNewNullDataSink(void** out) {
  Note("KuxFilterNewNullDataSinkV2Proc", nullptr);
  if (!out) return Bad();
  *out = NewFilterObj();
  return nullptr;
}
static void* KuxFilterNewClientDataSink(void** out, void* obj, WriteCB w, DeleteCB del) {
  Note("KuxFilterNewClientDataSinkV2Proc", obj);
  if (!out) {
    if (del) del(obj);
    return Bad();
  }
  Filter* f = NewFilterObj();
  f->obj = obj;
  f->write = w;
  f->del = del;
  *out = f;
  return nullptr;
}
static void* KuxFilterNewIdentityFilter(void** out, void* target) {
  Note("KuxFilterNewIdentityFilterV2Proc", target);
  Filter* t = AsFilter(target);
  if (!out || !t) return Bad();
  Filter* f = NewFilterObj();
  // The new filter holds its own reference, so the caller may release the target right after this
  // call and the chain still works.
  t->count.fetch_add(1);
  f->target = t;
  f->isFilter = true;
  *out = f;
  return nullptr;
}
// A client filter sees every block first; the same bytes then go on to the
// target.
static void* KuxFilterNewClientFilter(void** out, void* target, void* obj, WriteCB w, CloseCB cl, IntCB third,
                                      DeleteCB del) {
  Note("KuxFilterNewClientFilterV2Proc", obj);
  Filter* t = AsFilter(target);
  // Both checks come before anything is allocated or counted, so a refusal has only the client's
  // object to clean up, and the target's count is untouched.
  if (!out || !t) {
    if (del) del(obj);
    return Bad();
  }
  Filter* f = NewFilterObj();
  t->count.fetch_add(1);
  f->target = t;
  f->obj = obj;
  f->write = w;
  f->close = cl;
  f->third = third;
  f->del = del;
  f->isFilter = true;
  *out = f;
  return nullptr;
}
// JPEG compression is not offered: the client object is deleted and the
// answer is "not supported".
static void* KuxFilterNewFilterJPEG(void** out, void*, void* obj, WriteCB, CloseCB, IntCB, void*, void*, DeleteCB del) {
  Note("KuxFilterNewFilterJPEGV2Proc", obj);
  if (out) *out = nullptr;
  // A null obj is skipped here, while the other filter constructors call del even with a null
  // object.
  if (del && obj) del(obj);
  return NewErrorRef("not supported", "Kux", 2);
}
static void* KuxFilterAddRef(void* p) {
  Note("KuxFilterAddRefV2Proc", p);
  Filter* f = AsFilter(p);
  if (!f) return nullptr;
  f->count.fetch_add(1);
  // Answers the same pointer, now with one more reference to be released; a pointer that is not
  // live gives null.
  return f;
}
static void KuxFilterRelease(void* p) {
  Note("KuxFilterReleaseProc", p);
  if (Filter* f = AsFilter(p)) ReleaseFilter(f);
}
static void* KuxFilterWrite(void* p, const void* buf, int32_t count) {
  Note("KuxFilterWriteV2Proc", p);
  Filter* f = AsFilter(p);
  if (!f || count < 0 || (!buf && count)) return Bad();
  // A missing procedure counts as success, so the block goes straight on to the target.
  void* err = f->write ? f->write(f->obj, buf, count) : nullptr;
  // Forwards through the entry point itself, so each link is checked and noted again. An error
  // from this link's own procedure stops the block before the target sees it.
  if (!err && f->target) err = KuxFilterWrite(f->target, buf, count);
  // The error returns up through the recursion and marks each link it passes. In a chain A to B to
  // C, a failure in C marks all three, while one in A marks only A. Refused arguments return
  // earlier and leave the state alone.
  if (err) f->chainState = 1;
  return err;
}
static int32_t KuxFilterIsFilter(void* p) {
  Note("KuxFilterIsFilterProc", p);
  Filter* f = AsFilter(p);
  return f && f->isFilter ? 1 : 0;
}
static void* KuxFilterClose(void* p) {
  Note("KuxFilterCloseProc", p);
  Filter* f = AsFilter(p);
  if (!f) return Bad();
  // Only this link's procedure runs: the target is not closed, no reference is dropped, and the
  // object stays live until Release. The procedure has no result, so a live filter always answers
  // success.
  if (f->close) f->close(f->obj);
  return nullptr;
}
// The PostScript form of a filter is the filter itself (not counted).
static void* KuxFilterGetPostScriptFilter(void* p) {
  Note("KuxFilterGetPostScriptFilterProc", p);
  return AsFilter(p);
}
static void* KuxFilterSetDataSink(void* p, void* sink) {
  Note("KuxFilterSetDataSinkV2Proc", p);
  Filter* f = AsFilter(p);
  Filter* s = AsFilter(sink);
  // A filter may not be its own target, since Write would then call itself without end.
  if (!f || !s || s == f) return Bad();
  // The new sink is counted before the old one is released. If both are the same object with a
  // count of 1, it goes to 2 and back to 1; the other order would destroy it while still in use.
  s->count.fetch_add(1);
  Filter* old = f->target;
  f->target = s;
  if (old) ReleaseFilter(old);
  return nullptr;
}
static void* KuxFilterPeekTarget(void* p) {
  Note("KuxFilterPeekTargetProc", p);
  Filter* f = AsFilter(p);
  // The target is borrowed, not counted. A caller that wants to keep it after this filter is
  // released or retargeted has to call AddRef.
  return f ? f->target : nullptr;
}
static void* KuxFilterJPEGSetImageParameters(void*, int32_t, int32_t, int32_t) {
  Note("KuxFilterJPEGSetImageParametersProc", nullptr);
  return NewErrorRef("not supported", "Kux", 2);
}
static void* KuxFilterJPEGSetCompressionParameters(void*, float) {
  Note("KuxFilterJPEGSetCompressionParametersProc", nullptr);
  return NewErrorRef("not supported", "Kux", 2);
}
// Chain state: 1 once a write through the filter answered an error, else 0.
static int32_t KuxFilterGetChainState(void* p) {
  Note("KuxFilterGetChainStateV2Proc", p);
  Filter* f = AsFilter(p);
  return f ? f->chainState : 0;
}
static void KuxFilterResetChainState(void* p) {
  Note("KuxFilterResetChainStateProc", p);
  // Clears this link only; links further down keep their own state.
  if (Filter* f = AsFilter(p)) f->chainState = 0;
}
}

// ---- progress ---------------------------------------------------------------------

namespace {
using UpdateCB = int32_t (*)(void*, float, int32_t, int32_t);
// A counted progress object around a client callback. With no callback, as made by
// NewNullProgress, each update is told to go on.
struct Progress : Obj {
  void* obj = nullptr;
  UpdateCB update = nullptr;
  DeleteCB del = nullptr;
};
Progress* AsProgress(void* p) { return IsLive(p, kProgress) ? static_cast<Progress*>(p) : nullptr; }
Progress* NewProgressObj() {
  auto* p = new Progress;
  p->kind = kProgress;
  p->count = 1;
  AddLive(p);
  return p;
}
}  // namespace

extern "C" {
static void* KuxProgressNewNullProgress(void** out) {
  Note("KuxProgressNewNullProgressProc", nullptr);
  if (!out) return Bad();
  *out = NewProgressObj();
  return nullptr;
}
// Unlike the other constructors, this one returns the object itself and not an error, so there is
// no output pointer to refuse. The caller owns the one reference.
static void* KuxProgressNewClientProgress(void* obj, UpdateCB update, DeleteCB del) {
  Note("KuxProgressNewClientProgressProc", obj);
  Progress* p = NewProgressObj();
  p->obj = obj;
  p->update = update;
  p->del = del;
  return p;
}
static void* KuxProgressAddRef(void* p) {
  Note("KuxProgressAddRefProc", p);
  Progress* g = AsProgress(p);
  if (!g) return nullptr;
  g->count.fetch_add(1);
  return g;
}
static void KuxProgressRelease(void* p) {
  Note("KuxProgressReleaseProc", p);
  Progress* g = AsProgress(p);
  // The live check comes first, so the count of a stale pointer is not touched. Only the call that
  // takes the count from 1 to 0 goes on to the cleanup.
  if (!g || g->count.fetch_sub(1) != 1) return;
  // Same order as for filters: out of the live set, then the client's delete procedure, then the
  // memory.
  RemoveLive(g);
  if (g->del) g->del(g->obj);
  delete g;
}
// Update(progress, fraction, two values) -> 1 to go on, 0 to stop.
static int32_t KuxProgressUpdate(void* p, float fraction, int32_t a, int32_t b) {
  Note("KuxProgressUpdateProc", p);
  Progress* g = AsProgress(p);
  // A dead or foreign pointer answers 0, which tells the caller to stop.
  if (!g) return 0;
  // Any nonzero answer from the client is turned into 1, so callers may compare with 1 exactly.
  return g->update ? (g->update(g->obj, fraction, a, b) ? 1 : 0) : 1;
}
}

// The cast to void* drops the function's type, so the compiler cannot check callers: whoever looks
// a method up must call it with exactly the signature defined above.
#define KUX_REG(iface, method, proc, fn) RegisterBuiltin(iface, method, proc, reinterpret_cast<void*>(&fn))

void RegisterStreams() {
  // The same functions are registered under each signature, since the virtual calls in StreamData
  // sort out the kind of stream. A new container signature needs an entry here for its methods to
  // be registered.
  for (const char* sig : {"KuxPositionableStreamInterface", "KuxFileStreamInterface", "KuxClientSimpleStreamInterface",
                          "KuxClientRewindableStreamInterface"}) {
    const bool rewindable = std::strcmp(sig, "KuxClientSimpleStreamInterface") != 0;
    // Each level includes the one below. The simple signature gives false and false, the client
    // rewindable one true and false, and the other two true and true. File streams therefore have
    // the Create methods registered, though FileStream answers them with code 2.
    const bool positionable = rewindable && std::strcmp(sig, "KuxClientRewindableStreamInterface") != 0;
    KUX_REG(sig, "Read", "KuxSimpleStreamReadProc", KuxSimpleStreamRead);
    KUX_REG(sig, "Write", "KuxSimpleStreamWriteProc", KuxSimpleStreamWrite);
    if (rewindable) {
      KUX_REG(sig, "CreateIndependentlyRewindableStream", "KuxRewindableStreamCreateIndependentlyRewindableStreamProc",
              KuxRewindableCreate);
      KUX_REG(sig, "Rewind", "KuxRewindableStreamRewindProc", KuxRewindableRewind);
    }
    if (positionable) {
      KUX_REG(sig, "CreateIndependentlyPositionableStream",
              "KuxPositionableStreamCreateIndependentlyPositionableStreamProc", KuxPositionableCreate);
      KUX_REG(sig, "Mark", "KuxPositionableStreamMarkProc", KuxPositionableMark);
      KUX_REG(sig, "Seek", "KuxPositionableStreamSeekProc", KuxPositionableSeek);
    }
  }
  const char* f = "KuxStreamFactoryInterface";
  KUX_REG(f, "NewPositionableMemoryStream", "KuxNewPositionableMemoryStreamProc", KuxNewPositionableMemoryStream);
  KUX_REG(f, "NewPositionableBufferStream", "KuxNewPositionableBufferStreamProc", KuxNewPositionableBufferStream);
  KUX_REG(f, "NewPositionableFileStream", "KuxNewPositionableFileStreamProc", KuxNewPositionableFileStream);
  KUX_REG(f, "NewClientSimpleStream", "KuxNewClientSimpleStreamProc", KuxNewClientSimpleStream);
  KUX_REG(f, "NewClientRewindableStream", "KuxNewClientRewindableStreamProc", KuxNewClientRewindableStream);
  KUX_REG(f, "NewClientPositionableStream", "KuxNewClientPositionableStreamProc", KuxNewClientPositionableStream);
}

// Registers the progress interface as well as the filter one; progress objects have no register
// function of their own.
void RegisterFilters() {
  const char* f = "KuxFilterInterface";
  KUX_REG(f, "NewNullDataSink", "KuxFilterNewNullDataSinkV2Proc", KuxFilterNewNullDataSink);
  KUX_REG(f, "NewClientDataSink", "KuxFilterNewClientDataSinkV2Proc", KuxFilterNewClientDataSink);
  KUX_REG(f, "NewIdentityFilter", "KuxFilterNewIdentityFilterV2Proc", KuxFilterNewIdentityFilter);
  KUX_REG(f, "NewClientFilter", "KuxFilterNewClientFilterV2Proc", KuxFilterNewClientFilter);
  KUX_REG(f, "NewFilterJPEG", "KuxFilterNewFilterJPEGV2Proc", KuxFilterNewFilterJPEG);
  KUX_REG(f, "AddRef", "KuxFilterAddRefV2Proc", KuxFilterAddRef);
  KUX_REG(f, "Release", "KuxFilterReleaseProc", KuxFilterRelease);
  KUX_REG(f, "Write", "KuxFilterWriteV2Proc", KuxFilterWrite);
  KUX_REG(f, "IsFilter", "KuxFilterIsFilterProc", KuxFilterIsFilter);
  KUX_REG(f, "Close", "KuxFilterCloseProc", KuxFilterClose);
  KUX_REG(f, "GetPostScriptFilter", "KuxFilterGetPostScriptFilterProc", KuxFilterGetPostScriptFilter);
  KUX_REG(f, "SetDataSink", "KuxFilterSetDataSinkV2Proc", KuxFilterSetDataSink);
  KUX_REG(f, "PeekTarget", "KuxFilterPeekTargetProc", KuxFilterPeekTarget);
  // The JPEG setters are registered although they always fail, so a caller gets a "not supported"
  // error from the call itself.
  KUX_REG(f, "SetImageParameters", "KuxFilterJPEGSetImageParametersProc", KuxFilterJPEGSetImageParameters);
  KUX_REG(f, "SetCompressionParameters", "KuxFilterJPEGSetCompressionParametersProc",
          KuxFilterJPEGSetCompressionParameters);
  KUX_REG(f, "GetChainState", "KuxFilterGetChainStateV2Proc", KuxFilterGetChainState);
  KUX_REG(f, "ResetChainState", "KuxFilterResetChainStateProc", KuxFilterResetChainState);

  // The names AddRef and Release appear in both interfaces; the interface name passed with them
  // keeps the entries apart.
  const char* p = "KuxProgressInterface";
  KUX_REG(p, "NewNullProgress", "KuxProgressNewNullProgressProc", KuxProgressNewNullProgress);
  KUX_REG(p, "NewClientProgress", "KuxProgressNewClientProgressProc", KuxProgressNewClientProgress);
  KUX_REG(p, "AddRef", "KuxProgressAddRefProc", KuxProgressAddRef);
  KUX_REG(p, "Release", "KuxProgressReleaseProc", KuxProgressRelease);
  KUX_REG(p, "Update", "KuxProgressUpdateProc", KuxProgressUpdate);
}

}  // namespace Kux::detail
