// Streams, data stores, filters and progress: broker objects the library uses
// and the library's own objects it hands to the broker.
#pragma once

#include "kuxglue/KuxCore.h"

namespace KUX_NS {

// Client callbacks the broker calls, the object first.
using KuxReadCallback = KuxErrorRef (*)(void* obj, void* buffer, int32_t count, int32_t* read);
using KuxWriteCallback = KuxErrorRef (*)(void* obj, const void* buffer, int32_t count);
using KuxMakeStreamCallback = KuxErrorRef (*)(void* obj, KuxContainer* out);
using KuxRewindCallback = KuxErrorRef (*)(void* obj);
using KuxMarkCallback = KuxErrorRef (*)(void* obj, int32_t* mark);
using KuxSeekCallback = KuxErrorRef (*)(void* obj, int32_t first, int32_t second);
using KuxDeleteCallback = void (*)(void* obj);
using KuxCloseCallback = void (*)(void* obj);
using KuxIntCallback = int32_t (*)(void* obj);
using KuxImageParamsCallback = void (*)(void* obj, int32_t, int32_t, int32_t);
using KuxCompressionCallback = void (*)(void* obj, float);
using KuxUpdateCallback = int32_t (*)(void* obj, float fraction, int32_t, int32_t);

// The client factories take an object as a bare void pointer, and it comes back as the first
// argument of each callback. A callback must therefore cast to the class whose pointer was passed
// in, since nothing in the types ties the two together.
struct KuxStreamFactoryProcs {
  KuxErrorRef (*NewPositionableMemoryStream)(KuxContainer* out);
  KuxErrorRef (*NewPositionableBufferStream)(KuxContainer* out, const void* bytes, std::size_t size);
  KuxErrorRef (*NewPositionableFileStream)(KuxContainer* out, const char* path, const char* mode);
  KuxErrorRef (*NewClientSimpleStream)(KuxContainer* out, void* obj, KuxReadCallback, KuxWriteCallback,
                                       KuxDeleteCallback);
  KuxErrorRef (*NewClientRewindableStream)(KuxContainer* out, void* obj, KuxReadCallback, KuxWriteCallback,
                                           KuxMakeStreamCallback, KuxRewindCallback, KuxDeleteCallback);
  // Two parameters share the type KuxMakeStreamCallback: the first makes an independently
  // rewindable stream and goes with rewind, the second makes an independently positionable one and
  // goes with mark and seek. Swapped callbacks still compile.
  KuxErrorRef (*NewClientPositionableStream)(KuxContainer* out, void* obj, KuxReadCallback, KuxWriteCallback,
                                             KuxMakeStreamCallback, KuxRewindCallback, KuxMakeStreamCallback,
                                             KuxMarkCallback, KuxSeekCallback, KuxDeleteCallback);
};

struct KuxFilterProcs {
  KuxErrorRef (*NewNullDataSink)(KuxFilterRef* out);
  // A sink made here gets a write and a delete callback only, so this route gives the broker no
  // way to reach KuxClientDataSink::Close() or State(); those need the longer callback list of
  // NewClientFilter.
  KuxErrorRef (*NewClientDataSink)(KuxFilterRef* out, void* obj, KuxWriteCallback, KuxDeleteCallback);
  KuxErrorRef (*NewIdentityFilter)(KuxFilterRef* out, KuxFilterRef target);
  KuxErrorRef (*NewClientFilter)(KuxFilterRef* out, KuxFilterRef target, void* obj, KuxWriteCallback, KuxCloseCallback,
                                 KuxIntCallback, KuxDeleteCallback);
  KuxErrorRef (*NewFilterJPEG)(KuxFilterRef* out, KuxFilterRef target, void* obj, KuxWriteCallback, KuxCloseCallback,
                               KuxIntCallback, KuxImageParamsCallback, KuxCompressionCallback, KuxDeleteCallback);
  KuxFilterRef (*AddRef)(KuxFilterRef f);
  void (*Release)(KuxFilterRef f);
  KuxErrorRef (*Write)(KuxFilterRef f, const void* buffer, int32_t count);
  int32_t (*IsFilter)(KuxFilterRef f);
  KuxErrorRef (*Close)(KuxFilterRef f);
  KuxFilterRef (*GetPostScriptFilter)(KuxFilterRef f);
  KuxErrorRef (*SetDataSink)(KuxFilterRef f, KuxFilterRef sink);
  KuxFilterRef (*PeekTarget)(KuxFilterRef f);
  KuxErrorRef (*SetImageParameters)(KuxFilterRef f, int32_t, int32_t, int32_t);
  KuxErrorRef (*SetCompressionParameters)(KuxFilterRef f, float);
  int32_t (*GetChainState)(KuxFilterRef f);
  void (*ResetChainState)(KuxFilterRef f);
};

struct KuxProgressProcs {
  KuxErrorRef (*NewNullProgress)(KuxProgressRef* out);
  // Answers the reference itself, unlike NewNullProgress, which writes it through out and answers
  // an error. Failure can show here only in the result, with no error reference to pass on.
  KuxProgressRef (*NewClientProgress)(void* obj, KuxUpdateCallback, KuxDeleteCallback);
  KuxProgressRef (*AddRef)(KuxProgressRef p);
  void (*Release)(KuxProgressRef p);
  int32_t (*Update)(KuxProgressRef p, float fraction, int32_t, int32_t);
};

extern const KuxProcEntry kKuxStreamFactoryEntries[];
extern const KuxProcEntry kKuxFilterEntries[];
extern const KuxProcEntry kKuxProgressEntries[];

// The stream, filter and progress interfaces are not among the six core ones, so a failed binding
// sets the table's first slot to null and may leave others filled. Check that first slot, such as
// NewNullDataSink for filters, rather than the slot about to be called.
KuxStreamFactoryProcs* GetKuxStreamFactoryProcs();
KuxFilterProcs* GetKuxFilterProcs();
KuxProgressProcs* GetKuxProgressProcs();
// The tables without refreshing them, and the counter they were bound at.
KuxStreamFactoryProcs* KuxStreamFactoryProcsTable();
KuxFilterProcs* KuxFilterProcsTable();
KuxProgressProcs* KuxProgressProcsTable();
uint32_t KuxFilterProcsBoundAt();
bool KuxHasStreamFactory();
bool KuxHasFilter();
bool KuxHasProgress();

// Method tables of broker stream containers, one per level.
struct KuxSimpleStreamMethods {
  KuxErrorRef (*Read)(KuxContainer s, void* buffer, int32_t count, int32_t* read);
  KuxErrorRef (*Write)(KuxContainer s, const void* buffer, int32_t count);
};
// Holds only what this level adds; Read and Write stay in the simple table. A positionable stream
// therefore needs three tables, with 2, 2 and 3 slots.
struct KuxRewindableStreamMethods {
  KuxErrorRef (*CreateIndependentlyRewindableStream)(KuxContainer s, KuxContainer* out);
  KuxErrorRef (*Rewind)(KuxContainer s);
};
struct KuxPositionableStreamMethods {
  KuxErrorRef (*CreateIndependentlyPositionableStream)(KuxContainer s, KuxContainer* out);
  KuxErrorRef (*Mark)(KuxContainer s, int32_t* mark);
  KuxErrorRef (*Seek)(KuxContainer s, int32_t first, int32_t second);
};

// Binders of the three levels (stop at a missing method, or with the flag given).
int32_t KuxBindSimpleStreamProcs(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
// The table is written as a flat array of KuxProc, so the caller must provide room for this
// level's slots: two here, three for the positionable binder. The slot order must follow the
// method struct it is later read as.
int32_t KuxBindRewindableStreamProcs(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
int32_t KuxBindPositionableStreamProcs(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
int32_t KuxBindSimpleStreamProcsOptional(KuxContainer c, KuxProc* table);
int32_t KuxBindRewindableStreamProcsOptional(KuxContainer c, KuxProc* table);
int32_t KuxBindPositionableStreamProcsOptional(KuxContainer c, KuxProc* table);

// Data-store kinds (bound per signature, lists that terminate themselves).
struct KuxDataStoreTraits {
  // TDelVTabList reads kCount and Bind from here. kCount is the number of procedures a
  // KuxVTabGeneric node is made for, and its table lies directly behind the node, so it must cover
  // each slot Bind writes: with kCount 1 a second slot would lie past the node's table.
  struct proctable_type {
    static constexpr int32_t kCount = 1;
    static int32_t Bind(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
  };
};
struct KuxSizedDataStoreTraits {
  struct proctable_type {
    static constexpr int32_t kCount = 1;
    static int32_t Bind(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
  };
};
struct KuxDataBlockStreamTraits {
  struct proctable_type {
    static constexpr int32_t kCount = 2;
    static int32_t Bind(KuxContainer c, int32_t stopAtMissing, KuxProc* table);
  };
};
// Each list keeps one bound table per container signature, so two containers with the same
// signature share it. The lists join the lazy terminators on construction and free their nodes
// when terminated, so a table pointer must not be used after that.
TDelVTabList<KuxDataStoreTraits::proctable_type>& KuxDataStoreList();
TDelVTabList<KuxSizedDataStoreTraits::proctable_type>& KuxSizedDataStoreList();
TDelVTabList<KuxDataBlockStreamTraits::proctable_type>& KuxDataBlockStreamList();

// ---- stream holders (three levels, each built on the one before) -------------

class CKuxSimpleStream {
public:
  // Empty: no stream, no methods.
  CKuxSimpleStream() : fStream(nullptr, true) {}
  // One count added ("invalid container" for a container the broker refuses).
  explicit CKuxSimpleStream(KuxContainer stream) : CKuxSimpleStream(stream, false) {}
  // Member-wise copying is enough: KuxContainerRef's own copy constructor handles the container,
  // and the method table is a plain pointer that the holder does not own.
  CKuxSimpleStream(const CKuxSimpleStream& other) = default;
  ~CKuxSimpleStream() = default;
  KuxContainer Get() const { return fStream.Get(); }
  const KuxSimpleStreamMethods* Simple() const { return fSimple; }
  int32_t Read(void* buffer, int32_t count);
  void Write(const void* buffer, int32_t count);
  void BindSimple();

protected:
  CKuxSimpleStream(KuxContainer stream, bool adopt);
  KuxContainerRef fStream;
  const KuxSimpleStreamMethods* fSimple = nullptr;
};

class CKuxRewindableStream : public CKuxSimpleStream {
public:
  explicit CKuxRewindableStream(KuxContainer stream) : CKuxRewindableStream(stream, false) {}
  CKuxRewindableStream(const CKuxRewindableStream& other) = default;
  const KuxRewindableStreamMethods* Rewindable() const { return fRewindable; }
  void Rewind();
  void BindRewindable();

protected:
  // The base level is constructed first. If binding this level throws, C++ destroys the finished
  // base and with it fStream, so the container's holder is still cleaned up.
  CKuxRewindableStream(KuxContainer stream, bool adopt);
  const KuxRewindableStreamMethods* fRewindable = nullptr;
};

// Default construction gives no empty holder at this level: it makes a memory stream, whereas a
// default CKuxSimpleStream has neither stream nor methods.
class CKuxPositionableStream : public CKuxRewindableStream {
public:
  // On a new broker memory stream.
  CKuxPositionableStream();
  explicit CKuxPositionableStream(KuxContainer stream) : CKuxPositionableStream(stream, false) {}
  CKuxPositionableStream(const CKuxPositionableStream& other) = default;
  const KuxPositionableStreamMethods* Positionable() const { return fPositionable; }
  int32_t Mark();
  void Seek(int32_t first, int32_t second);
  void BindPositionable();

private:
  CKuxPositionableStream(KuxContainer stream, bool adopt);
  const KuxPositionableStreamMethods* fPositionable = nullptr;
};

// Fill one level of a holder from its container ("invalid container" when a
// method is missing).
void KuxBindSimpleStream(CKuxSimpleStream& s);
void KuxBindRewindableStream(CKuxRewindableStream& s);
void KuxBindPositionableStream(CKuxPositionableStream& s);

KuxContainer KuxNewPositionableMemoryStream();

// ---- client objects -------------------------------------------------------------

class KuxClientSimpleStream : public CKuxVirtualClientBase {
public:
  // Answers the amount read, which the broker receives through the callback's read parameter. With
  // no error result here, an implementation in the builds that throw reports failure by an
  // exception, and the callback turns it into an error reference through KuxCatchToError.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual void Write(const void* buffer, int32_t count) = 0;
};
class KuxClientRewindableStream : public KuxClientSimpleStream {
public:
  virtual KuxContainer CreateIndependentlyRewindableStream() = 0;
  virtual void Rewind() = 0;
};
class KuxClientPositionableStream : public KuxClientRewindableStream {
public:
  virtual KuxContainer CreateIndependentlyPositionableStream() = 0;
  virtual void Seek(int32_t first, int32_t second) = 0;
  virtual int32_t Mark() = 0;
};

// Ownership passes in: the broker deletes the object through the delete
// callback; when the factory cannot be bound the object is deleted here.
KuxContainer KuxSimpleStreamFromAdaptor(KuxClientSimpleStream* adaptor);
KuxContainer KuxRewindableStreamFromClient(KuxClientRewindableStream* client);
KuxContainer KuxPositionableStreamFromClient(KuxClientPositionableStream* client);

class KuxClientDataSink : public CKuxVirtualClientBase {
public:
  virtual void Write(const void* buffer, int32_t count) = 0;
  virtual void Close() {}
  virtual int32_t State() { return 0; }
};
class KuxClientJPEGFilter : public KuxClientDataSink {
public:
  virtual void SetImageParameters(int32_t, int32_t, int32_t) {}
  virtual void SetCompressionParameters(float) {}
};
class KuxClientProgress : public CKuxVirtualClientBase {
public:
  // The answer reaches the broker as an int32_t. The callback has no error result, so an exception
  // from here cannot be passed on as an error reference.
  virtual bool Update(float fraction, int32_t a, int32_t b) = 0;
};

KuxFilterRef KuxNewClientDataSink(KuxClientDataSink* sink);
// Takes the general sink class because its Write, Close and State match the three working
// callbacks of NewClientFilter; the fourth callback deletes the object.
KuxFilterRef KuxNewClientFilter(KuxFilterRef target, KuxClientDataSink* filter);
KuxFilterRef KuxNewClientJPEGFilter(KuxFilterRef target, KuxClientJPEGFilter* filter);

// A counted filter holder.
class CKuxFilter {
public:
  // Takes over the caller's count without adding one, so pass only a reference you own. Since
  // copying is deleted, that count has one holder.
  explicit CKuxFilter(KuxFilterRef adopt) noexcept : fFilter(adopt) {}
  CKuxFilter(const CKuxFilter&) = delete;
  CKuxFilter& operator=(const CKuxFilter&) = delete;
  ~CKuxFilter();
  KuxFilterRef Get() const { return fFilter; }

private:
  KuxFilterRef fFilter;
};
KuxFilterRef KuxFilterPeekTarget(const CKuxFilter& filter);

KuxProgressRef KuxNewClientProgress(KuxClientProgress* receiver);

class CKuxProgress {
public:
  CKuxProgress(KuxProgressRef progress, bool adopt);
  CKuxProgress(const CKuxProgress&) = delete;
  CKuxProgress& operator=(const CKuxProgress&) = delete;
  ~CKuxProgress();
  KuxProgressRef Get() const { return fProgress; }
  bool Update(float fraction, int32_t a = 0, int32_t b = 0);

private:
  KuxProgressRef fProgress = nullptr;
};

// The callbacks given to the broker (exposed for the library's own kinds).
namespace KuxClientCallbacks {
KuxErrorRef Read(void* obj, void* buffer, int32_t count, int32_t* read);
KuxErrorRef Write(void* obj, const void* buffer, int32_t count);
KuxErrorRef CreateRewindable(void* obj, KuxContainer* out);
KuxErrorRef Rewind(void* obj);
KuxErrorRef CreatePositionable(void* obj, KuxContainer* out);
KuxErrorRef Mark(void* obj, int32_t* mark);
KuxErrorRef Seek(void* obj, int32_t first, int32_t second);
void Delete(void* obj);
KuxErrorRef SinkWrite(void* obj, const void* buffer, int32_t count);
void SinkClose(void* obj);
int32_t SinkState(void* obj);
// obj must be a KuxClientJPEGFilter: SetImageParameters exists only from that class on, and
// casting a plain KuxClientDataSink behind this void pointer would be undefined behaviour. The
// same holds for SinkCompression.
void SinkImageParameters(void* obj, int32_t, int32_t, int32_t);
void SinkCompression(void* obj, float);
void SinkDelete(void* obj);
int32_t ProgressUpdate(void* obj, float fraction, int32_t a, int32_t b);
// obj arrives untyped, so it must be a progress object. Each of the three delete callbacks belongs
// to one class family, and the cast has to name the right one before the virtual destructor can
// run.
void ProgressDelete(void* obj);
}  // namespace KuxClientCallbacks

}  // namespace KUX_NS
