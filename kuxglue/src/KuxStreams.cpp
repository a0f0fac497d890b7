// Stream factory, filter and progress tables; stream holders; client objects
// and the callbacks the broker calls for them.
#include "KuxState.h"
#include "kuxglue/KuxStreams.h"

#include <memory>
#include <utility>

namespace KUX_NS {

const KuxProcEntry kKuxStreamFactoryEntries[] = {{"NewPositionableMemoryStream", "KuxNewPositionableMemoryStreamProc"},
                                                 {"NewPositionableBufferStream", "KuxNewPositionableBufferStreamProc"},
                                                 {"NewPositionableFileStream", "KuxNewPositionableFileStreamProc"},
                                                 {"NewClientSimpleStream", "KuxNewClientSimpleStreamProc"},
                                                 {"NewClientRewindableStream", "KuxNewClientRewindableStreamProc"},
                                                 {"NewClientPositionableStream", "KuxNewClientPositionableStreamProc"},
                                                 {"", ""}};
const KuxProcEntry kKuxFilterEntries[] = {{"NewNullDataSink", "KuxFilterNewNullDataSinkV2Proc"},
                                          {"NewClientDataSink", "KuxFilterNewClientDataSinkV2Proc"},
                                          {"NewIdentityFilter", "KuxFilterNewIdentityFilterV2Proc"},
                                          {"NewClientFilter", "KuxFilterNewClientFilterV2Proc"},
                                          {"NewFilterJPEG", "KuxFilterNewFilterJPEGV2Proc"},
                                          {"AddRef", "KuxFilterAddRefV2Proc"},
                                          {"Release", "KuxFilterReleaseProc"},
                                          {"Write", "KuxFilterWriteV2Proc"},
                                          {"IsFilter", "KuxFilterIsFilterProc"},
                                          {"Close", "KuxFilterCloseProc"},
                                          {"GetPostScriptFilter", "KuxFilterGetPostScriptFilterProc"},
                                          {"SetDataSink", "KuxFilterSetDataSinkV2Proc"},
                                          {"PeekTarget", "KuxFilterPeekTargetProc"},
                                          {"SetImageParameters", "KuxFilterJPEGSetImageParametersProc"},
                                          {"SetCompressionParameters", "KuxFilterJPEGSetCompressionParametersProc"},
                                          {"GetChainState", "KuxFilterGetChainStateV2Proc"},
                                          {"ResetChainState", "KuxFilterResetChainStateProc"},
                                          {"", ""}};
const KuxProcEntry kKuxProgressEntries[] = {{"NewNullProgress", "KuxProgressNewNullProgressProc"},
                                            {"NewClientProgress", "KuxProgressNewClientProgressProc"},
                                            {"AddRef", "KuxProgressAddRefProc"},
                                            {"Release", "KuxProgressReleaseProc"},
                                            {"Update", "KuxProgressUpdateProc"},
                                            {"", ""}};

namespace {
constinit KuxStreamFactoryProcs gStreamFactory{};
constinit KuxFilterProcs gFilter{};
constinit KuxProgressProcs gProgress{};
constinit uint32_t gStreamFactoryAt = 0, gFilterAt = 0, gProgressAt = 0;

const KuxProcEntry kSimpleEntries[] = {
    {"Read", "KuxSimpleStreamReadProc"}, {"Write", "KuxSimpleStreamWriteProc"}, {"", ""}};
const KuxProcEntry kRewindableEntries[] = {
    {"CreateIndependentlyRewindableStream", "KuxRewindableStreamCreateIndependentlyRewindableStreamProc"},
    {"Rewind", "KuxRewindableStreamRewindProc"},
    {"", ""}};
const KuxProcEntry kPositionableEntries[] = {
    {"CreateIndependentlyPositionableStream", "KuxPositionableStreamCreateIndependentlyPositionableStreamProc"},
    {"Mark", "KuxPositionableStreamMarkProc"},
    {"Seek", "KuxPositionableStreamSeekProc"},
    {"", ""}};
const KuxProcEntry kDataStoreEntries[] = {{"GetBlock", "KuxDataStoreGetBlockProcV2"}, {"", ""}};
const KuxProcEntry kSizedDataStoreEntries[] = {{"GetSize", "KuxSizedDataStoreGetSizeProc"}, {"", ""}};
const KuxProcEntry kDataBlockStreamEntries[] = {
    {"GetNextBlock", "KuxDataBlockStreamGetNextBlockProc"}, {"Rewind", "KuxDataBlockStreamRewindProc"}, {"", ""}};
}  // namespace

KuxStreamFactoryProcs* GetKuxStreamFactoryProcs() {
  return static_cast<KuxStreamFactoryProcs*>(KuxLazyAccess(&gStreamFactory, gStreamFactoryAt, kKuxStreamFactoryEntries,
                                                           6, "KuxStreamFactoryInterface", false));
}
KuxFilterProcs* GetKuxFilterProcs() {
  return static_cast<KuxFilterProcs*>(
      KuxLazyAccess(&gFilter, gFilterAt, kKuxFilterEntries, 17, "KuxFilterInterface", false));
}
KuxProgressProcs* GetKuxProgressProcs() {
  return static_cast<KuxProgressProcs*>(
      KuxLazyAccess(&gProgress, gProgressAt, kKuxProgressEntries, 5, "KuxProgressInterface", false));
}
KuxStreamFactoryProcs* KuxStreamFactoryProcsTable() { return &gStreamFactory; }
KuxFilterProcs* KuxFilterProcsTable() { return &gFilter; }
KuxProgressProcs* KuxProgressProcsTable() { return &gProgress; }
uint32_t KuxFilterProcsBoundAt() { return gFilterAt; }
bool KuxHasStreamFactory() { return GetKuxStreamFactoryProcs() != nullptr; }
bool KuxHasFilter() { return GetKuxFilterProcs() != nullptr; }
bool KuxHasProgress() { return GetKuxProgressProcs() != nullptr; }

static_assert(sizeof(KuxStreamFactoryProcs) == 6 * sizeof(KuxProc));
static_assert(sizeof(KuxFilterProcs) == 17 * sizeof(KuxProc));
static_assert(sizeof(KuxProgressProcs) == 5 * sizeof(KuxProc));

// ---- binders ------------------------------------------------------------------

int32_t KuxBindSimpleStreamProcs(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kSimpleEntries, 2, c, stop != 0, t);
}
int32_t KuxBindRewindableStreamProcs(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kRewindableEntries, 2, c, stop != 0, t);
}
int32_t KuxBindPositionableStreamProcs(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kPositionableEntries, 3, c, stop != 0, t);
}
int32_t KuxBindSimpleStreamProcsOptional(KuxContainer c, KuxProc* t) { return KuxBindSimpleStreamProcs(c, 0, t); }
int32_t KuxBindRewindableStreamProcsOptional(KuxContainer c, KuxProc* t) {
  return KuxBindRewindableStreamProcs(c, 0, t);
}
int32_t KuxBindPositionableStreamProcsOptional(KuxContainer c, KuxProc* t) {
  return KuxBindPositionableStreamProcs(c, 0, t);
}
int32_t KuxDataStoreTraits::proctable_type::Bind(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kDataStoreEntries, kCount, c, stop != 0, t);
}
int32_t KuxSizedDataStoreTraits::proctable_type::Bind(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kSizedDataStoreEntries, kCount, c, stop != 0, t);
}
int32_t KuxDataBlockStreamTraits::proctable_type::Bind(KuxContainer c, int32_t stop, KuxProc* t) {
  return KuxBindProcTableOptional(kDataBlockStreamEntries, kCount, c, stop != 0, t);
}

// ---- stream holders --------------------------------------------------------------

void CKuxSimpleStream::BindSimple() {
  fSimple = reinterpret_cast<const KuxSimpleStreamMethods*>(
      KuxSimpleStreamList().GetVTab(fStream.Get(), &KuxBindSimpleStreamProcs));
}
void CKuxRewindableStream::BindRewindable() {
  fRewindable = reinterpret_cast<const KuxRewindableStreamMethods*>(
      KuxRewindableStreamList().GetVTab(fStream.Get(), &KuxBindRewindableStreamProcs));
}
void CKuxPositionableStream::BindPositionable() {
  fPositionable = reinterpret_cast<const KuxPositionableStreamMethods*>(
      KuxPositionableStreamList().GetVTab(fStream.Get(), &KuxBindPositionableStreamProcs));
}
void KuxBindSimpleStream(CKuxSimpleStream& s) { s.BindSimple(); }
void KuxBindRewindableStream(CKuxRewindableStream& s) { s.BindRewindable(); }
void KuxBindPositionableStream(CKuxPositionableStream& s) { s.BindPositionable(); }

// Adopting takes over the caller's count; an empty adopted container has the
// outcome of the counting form for none.
CKuxSimpleStream::CKuxSimpleStream(KuxContainer stream, bool adopt)
    : fStream(adopt && stream ? KuxContainerRef(stream, true) : KuxContainerRef(stream)) {
  if (fStream.Get()) BindSimple();
}

int32_t CKuxSimpleStream::Read(void* buffer, int32_t count) {
  int32_t got = 0;
  if (!fSimple) {
    ThrowInvalidContainer();
    return 0;
  }
  KuxCheck(fSimple->Read(fStream.Get(), buffer, count, &got));
  return got;
}
void CKuxSimpleStream::Write(const void* buffer, int32_t count) {
  if (!fSimple) {
    ThrowInvalidContainer();
    return;
  }
  KuxCheck(fSimple->Write(fStream.Get(), buffer, count));
}

CKuxRewindableStream::CKuxRewindableStream(KuxContainer stream, bool adopt) : CKuxSimpleStream(stream, adopt) {
  if (fStream.Get()) BindRewindable();
}
void CKuxRewindableStream::Rewind() {
  if (!fRewindable) {
    ThrowInvalidContainer();
    return;
  }
  KuxCheck(fRewindable->Rewind(fStream.Get()));
}

CKuxPositionableStream::CKuxPositionableStream(KuxContainer stream, bool adopt) : CKuxRewindableStream(stream, adopt) {
  if (fStream.Get()) BindPositionable();
}

CKuxPositionableStream::CKuxPositionableStream() : CKuxPositionableStream(KuxNewPositionableMemoryStream(), true) {}

int32_t CKuxPositionableStream::Mark() {
  int32_t mark = 0;
  if (!fPositionable) {
    ThrowInvalidContainer();
    return 0;
  }
  KuxCheck(fPositionable->Mark(fStream.Get(), &mark));
  return mark;
}
void CKuxPositionableStream::Seek(int32_t first, int32_t second) {
  if (!fPositionable) {
    ThrowInvalidContainer();
    return;
  }
  KuxCheck(fPositionable->Seek(fStream.Get(), first, second));
}

KuxContainer KuxNewPositionableMemoryStream() {
  KuxStreamFactoryProcs* f = GetKuxStreamFactoryProcs();
  if (!f) return nullptr;
  KuxContainer s = nullptr;
  if (!KuxCheck(f->NewPositionableMemoryStream(&s))) return nullptr;
  return s;
}

// ---- client callbacks -------------------------------------------------------------

namespace KuxClientCallbacks {
KuxErrorRef Read(void* obj, void* buffer, int32_t count, int32_t* read) {
  if (read) *read = 0;
  return KuxCatchToError([&] {
    int32_t n = static_cast<KuxClientSimpleStream*>(obj)->Read(buffer, count);
    if (read) *read = n;
  });
}
KuxErrorRef Write(void* obj, const void* buffer, int32_t count) {
  return KuxCatchToError([&] { static_cast<KuxClientSimpleStream*>(obj)->Write(buffer, count); });
}
KuxErrorRef CreateRewindable(void* obj, KuxContainer* out) {
  if (out) *out = nullptr;
  return KuxCatchToError([&] {
    KuxContainer c = static_cast<KuxClientRewindableStream*>(obj)->CreateIndependentlyRewindableStream();
    if (out) *out = c;
  });
}
KuxErrorRef Rewind(void* obj) {
  return KuxCatchToError([&] { static_cast<KuxClientRewindableStream*>(obj)->Rewind(); });
}
KuxErrorRef CreatePositionable(void* obj, KuxContainer* out) {
  if (out) *out = nullptr;
  return KuxCatchToError([&] {
    KuxContainer c = static_cast<KuxClientPositionableStream*>(obj)->CreateIndependentlyPositionableStream();
    if (out) *out = c;
  });
}
KuxErrorRef Mark(void* obj, int32_t* mark) {
  if (mark) *mark = 0;
  return KuxCatchToError([&] {
    int32_t m = static_cast<KuxClientPositionableStream*>(obj)->Mark();
    if (mark) *mark = m;
  });
}
KuxErrorRef Seek(void* obj, int32_t first, int32_t second) {
  return KuxCatchToError([&] { static_cast<KuxClientPositionableStream*>(obj)->Seek(first, second); });
}
void Delete(void* obj) {
  KuxCatchAndDrop([&] {
    if (obj) delete static_cast<KuxClientSimpleStream*>(obj);
  });
}
KuxErrorRef SinkWrite(void* obj, const void* buffer, int32_t count) {
  return KuxCatchToError([&] { static_cast<KuxClientDataSink*>(obj)->Write(buffer, count); });
}
void SinkClose(void* obj) {
  KuxCatchAndDrop([&] { static_cast<KuxClientDataSink*>(obj)->Close(); });
}
int32_t SinkState(void* obj) {
  int32_t r = 0;
  KuxCatchAndDrop([&] { r = static_cast<KuxClientDataSink*>(obj)->State(); });
  return r;
}
void SinkImageParameters(void* obj, int32_t a, int32_t b, int32_t c) {
  KuxCatchAndDrop([&] { static_cast<KuxClientJPEGFilter*>(obj)->SetImageParameters(a, b, c); });
}
void SinkCompression(void* obj, float q) {
  KuxCatchAndDrop([&] { static_cast<KuxClientJPEGFilter*>(obj)->SetCompressionParameters(q); });
}
// Deletes without catching, as the broker expects of sinks and filters.
void SinkDelete(void* obj) {
  if (obj) delete static_cast<KuxClientDataSink*>(obj);
}
int32_t ProgressUpdate(void* obj, float fraction, int32_t a, int32_t b) {
  bool goOn = false;
  KuxCatchAndDrop([&] { goOn = static_cast<KuxClientProgress*>(obj)->Update(fraction, a, b); });
  return goOn ? 1 : 0;
}
void ProgressDelete(void* obj) {
  KuxCatchAndDrop([&] {
    if (obj) delete static_cast<KuxClientProgress*>(obj);
  });
}
}  // namespace KuxClientCallbacks

namespace {
template <class T>
struct ClientOwner {
  T* p;
  ~ClientOwner() {
    if (p) delete p;
  }
  T* Pass() { return std::exchange(p, nullptr); }
};
}  // namespace

KuxContainer KuxSimpleStreamFromAdaptor(KuxClientSimpleStream* adaptor) {
  ClientOwner<KuxClientSimpleStream> own{adaptor};
  KuxStreamFactoryProcs* f = GetKuxStreamFactoryProcs();
  if (!f || !adaptor) return nullptr;
  KuxContainer out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewClientSimpleStream(&out, own.Pass(), &Read, &Write, &Delete))) return nullptr;
  return out;
}

KuxContainer KuxRewindableStreamFromClient(KuxClientRewindableStream* client) {
  ClientOwner<KuxClientRewindableStream> own{client};
  KuxStreamFactoryProcs* f = GetKuxStreamFactoryProcs();
  if (!f || !client) return nullptr;
  KuxContainer out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewClientRewindableStream(&out, own.Pass(), &Read, &Write, &CreateRewindable, &Rewind, &Delete)))
    return nullptr;
  return out;
}

KuxContainer KuxPositionableStreamFromClient(KuxClientPositionableStream* client) {
  ClientOwner<KuxClientPositionableStream> own{client};
  KuxStreamFactoryProcs* f = GetKuxStreamFactoryProcs();
  if (!f || !client) return nullptr;
  KuxContainer out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewClientPositionableStream(&out, own.Pass(), &Read, &Write, &CreateRewindable, &Rewind,
                                               &CreatePositionable, &Mark, &Seek, &Delete)))
    return nullptr;
  return out;
}

KuxFilterRef KuxNewClientDataSink(KuxClientDataSink* sink) {
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f || !sink) return nullptr;
  KuxFilterRef out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewClientDataSink(&out, sink, &SinkWrite, &SinkDelete))) return nullptr;
  return out;
}

KuxFilterRef KuxNewClientFilter(KuxFilterRef target, KuxClientDataSink* filter) {
  ClientOwner<KuxClientDataSink> own{filter};
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f || !filter) return nullptr;
  KuxFilterRef out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewClientFilter(&out, target, own.Pass(), &SinkWrite, &SinkClose, &SinkState, &SinkDelete)))
    return nullptr;
  return out;
}

KuxFilterRef KuxNewClientJPEGFilter(KuxFilterRef target, KuxClientJPEGFilter* filter) {
  ClientOwner<KuxClientDataSink> own{filter};
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f || !filter) return nullptr;
  KuxFilterRef out = nullptr;
  using namespace KuxClientCallbacks;
  if (!KuxCheck(f->NewFilterJPEG(&out, target, own.Pass(), &SinkWrite, &SinkClose, &SinkState, &SinkImageParameters,
                                 &SinkCompression, &SinkDelete)))
    return nullptr;
  return out;
}

CKuxFilter::~CKuxFilter() {
  if (fFilter && gFilter.Release) gFilter.Release(fFilter);
}

KuxFilterRef KuxFilterPeekTarget(const CKuxFilter& filter) {
  KuxFilterProcs* f = GetKuxFilterProcs();
  if (!f) return nullptr;
  KuxFilterRef target = f->PeekTarget(filter.Get());
  if (target) f->AddRef(target);
  return target;
}

KuxProgressRef KuxNewClientProgress(KuxClientProgress* receiver) {
  KuxProgressProcs* p = GetKuxProgressProcs();
  if (!p || !receiver) return nullptr;
  using namespace KuxClientCallbacks;
  return p->NewClientProgress(receiver, &ProgressUpdate, &ProgressDelete);
}

CKuxProgress::CKuxProgress(KuxProgressRef progress, bool adopt) : fProgress(progress) {
  KuxProgressProcs* p = GetKuxProgressProcs();
  if (!p)
    fProgress = nullptr;
  else if (fProgress && !adopt)
    fProgress = p->AddRef(fProgress);
  if (!fProgress) ThrowProgressConstruction();
}

CKuxProgress::~CKuxProgress() {
  if (fProgress && gProgress.Release) gProgress.Release(fProgress);
}

bool CKuxProgress::Update(float fraction, int32_t a, int32_t b) {
  return fProgress && gProgress.Update && gProgress.Update(fProgress, fraction, a, b) != 0;
}

}  // namespace KUX_NS
