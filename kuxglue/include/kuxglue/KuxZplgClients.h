// Client-implemented broker containers: objects of this library that the
// graphics manager calls through broker containers whose methods are this
// library's procedures, each given the implementation object.
#pragma once

#include "kuxglue/KuxStreams.h"
#include "kuxglue/KuxZplgHolders.h"

namespace KUX_NS {

struct ZplgEPSContainer;
struct ZplgPrintPSResInfo;
struct ZplgVirtualImageIteratorContainer;
struct GPLineErrorHandler;

class KuxContainerBaseGeneric {};

// Container (counted) and method table.
template <class T>
class TKuxContainerBase : public KuxContainerBaseGeneric {
public:
  virtual ~TKuxContainerBase() = default;
  KuxContainer Get() const noexcept { return fContainer.Get(); }
  KuxProc* Table() const noexcept { return fTable; }
  bool IsEmpty() const noexcept { return fContainer.IsEmpty(); }

protected:
  CZplgHolder fContainer;
  KuxProc* fTable = nullptr;
};

class CZplgPrintPSResInfoClient : public TKuxContainerBase<ZplgPrintPSResInfo> {
public:
  CZplgPrintPSResInfoClient() = default;
  // A counted reference to an existing container, its table bound.
  explicit CZplgPrintPSResInfoClient(KuxContainer c);
  // A new container forwarding to impl (which then belongs to it).
  explicit CZplgPrintPSResInfoClient(CZplgPrintPSResInfoClient* impl);
  CZplgPrintPSResInfoClient(const CZplgPrintPSResInfoClient&) = default;
  CZplgPrintPSResInfoClient& operator=(const CZplgPrintPSResInfoClient&) = default;

  virtual intptr_t FontNeeded(intptr_t a, intptr_t b);
  virtual intptr_t FontSupplied(intptr_t a, intptr_t b);
  virtual intptr_t ProcNeeded(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
  virtual intptr_t ProcSupplied(intptr_t a, intptr_t b, intptr_t c, intptr_t d);
  virtual intptr_t Ink(intptr_t a, intptr_t b, intptr_t c);
  virtual intptr_t NInk(intptr_t a, intptr_t b, intptr_t c);
  virtual intptr_t RGBColor(intptr_t a, intptr_t b, intptr_t c);
  virtual intptr_t CMYKCustomColor(intptr_t a, intptr_t b, intptr_t c);
  virtual intptr_t CMYKProcessColor(intptr_t a, intptr_t b, intptr_t c);
  // Each out value: whether its byte is nonzero; answers the fourth.
  virtual bool ProcessColorsUsed(bool* cyan, bool* magenta, bool* yellow, bool* black);

  // Hands the container out unowned and empties the holder.
  KuxContainer Detach();

private:
  void Bind();
};

// The implementation of an EPS client.
class ZplgEPSClientImpl {
public:
  explicit ZplgEPSClientImpl(int32_t type = 0) : fType(type) {}
  virtual ~ZplgEPSClientImpl() = default;
  virtual bool PlayArtwork(const CZplgPort& port) {
    (void)port;
    return true;
  }
  virtual int32_t GetInjectionType() { return 0; }
  virtual CZplgPrintPSResInfoClient GetEPSResourceServer() { return CZplgPrintPSResInfoClient(); }
  virtual CZplgOPI GetOPI() { return CZplgOPI(); }
  virtual CKuxSimpleStream GetFontPSStream(KuxContainer font) {
    (void)font;
    return CKuxSimpleStream();
  }
  virtual void InjectEPSContent(const CZplgHolder& holder, void* value) { (void)holder, (void)value; }
  virtual bool PlayEPS(const CZplgGStatePort& port) {
    (void)port;
    return true;
  }

  int32_t fType;
};

class CZplgEPSClient : public TKuxContainerBase<ZplgEPSContainer> {
public:
  // A new EPS client container for impl (which then belongs to it); without
  // the interface: "invalid container".
  explicit CZplgEPSClient(ZplgEPSClientImpl* impl);
  explicit CZplgEPSClient(KuxContainer c);
  virtual bool PlayArtwork(KuxContainer port);
  virtual bool PlayEPS(KuxContainer port);
  int32_t GetType();
  int32_t GetInjectionType();
  CZplgPrintPSResInfoClient GetEPSResourceServer();
  // An OPI holder of the answered container (counted), empty for none.
  CZplgOPI GetOPI();
  // (container, font, out stream, 0): a simple-stream holder, empty for none.
  CKuxSimpleStream GetFontPSStream(KuxContainer font);
  // Both passed as their containers.
  void InjectEPSContent(const CZplgHolder& holder, const CZplgHolder& value);
  // Binds the method table again for the held container.
  KuxProc* Rebind();
};

// The EPS client procedures in the order NewEPSClient takes them (the
// delete procedure last).
struct ZplgEPSClientProcs {
  KuxProc procs[9];
};
const ZplgEPSClientProcs& ZplgEPSClientProcedures();

// A GPLine error handler's implementation; its errors are reported.
class CGPLineErrorHandler : public TKuxContainerBase<GPLineErrorHandler> {
public:
  CGPLineErrorHandler() = default;
  // A new handler container for impl (which then belongs to it).
  explicit CGPLineErrorHandler(CGPLineErrorHandler* impl);
  virtual void Error(const CKuxStringAtom& message, bool flag);
};
// (impl, message atom, flag) and (impl): the handler's procedures.
void GPLineErrorHandlerErrorProc(void* impl, KuxStringAtomRef message, int32_t flag);
void GPLineErrorHandlerDeleteProc(void* impl);

// Virtual-image producers: the implementation answers its errors as values.
class ZplgVirtualImageProducerImpl {
public:
  virtual ~ZplgVirtualImageProducerImpl() = default;
  virtual CKuxError Produce(CZplgImage& image, intptr_t a, intptr_t b, intptr_t c, intptr_t d, KuxContainer& iterator,
                            intptr_t e, intptr_t* out) {
    (void)image, (void)a, (void)b, (void)c, (void)d, (void)iterator, (void)e, (void)out;
    return CKuxError();
  }
  virtual CKuxError Second(CZplgHolder& out) {
    (void)out;
    return CKuxError();
  }
  virtual CKuxError Third(CZplgHolder& out) {
    (void)out;
    return CKuxError();
  }
};
// Owns impl: when the interface is missing impl is deleted and null answered.
KuxContainer ZplgNewVirtualImageProducer(ZplgVirtualImageProducerImpl* impl);

}  // namespace KUX_NS

namespace KUX_NS {

// Callback object of the flattening settings; the caller keeps owning it.
class ZplgFlattenerEventsHandler {
public:
  virtual ~ZplgFlattenerEventsHandler() = default;
  virtual bool OnImage(const CZplgImage& image) {
    (void)image;
    return false;
  }
  virtual bool OnValue(int32_t value) {
    (void)value;
    return false;
  }
  virtual CZplgHolder Answer() { return CZplgHolder(); }
  virtual CZplgHolder AnswerFor(int32_t value) {
    (void)value;
    return CZplgHolder();
  }
  virtual CZplgHolder AnswerForPaint(int32_t value, const CZplgPaint& paint) {
    (void)value, (void)paint;
    return CZplgHolder();
  }
};

// The flattener-events record: zeros, the five handler procedures in words 5 to 9.
void ZplgBuildFlattenerEventsRecord(ZplgFlattenerEventsRecord& record);
void ZplgSetFlattenerEventsHandler(const CZplgFlatSettings& settings, ZplgFlattenerEventsHandler* client);

}  // namespace KUX_NS

namespace KUX_NS {

// Holder of a virtual-image iterator container.
class CZplgVirtualImageIterator : public TKuxContainerBase<ZplgVirtualImageIteratorContainer> {
public:
  CZplgVirtualImageIterator() = default;
  explicit CZplgVirtualImageIterator(KuxContainer c);
  // GetTile(container, out tile): a counted tile holder, empty for none.
  virtual CZplgVirtualImageTile GetTile();
  // GetTileImage(container, out image): a counted image holder, empty for none.
  virtual CZplgImage GetTileImage();
};

// The implementation of a virtual-image iterator: fills the next tile.
class ZplgVirtualImageIteratorImpl {
public:
  virtual ~ZplgVirtualImageIteratorImpl() = default;
  virtual CKuxError NextTile(CZplgVirtualImageTile& tile) {
    (void)tile;
    return CKuxError();
  }
};
// Owns impl: when the interface is missing impl is deleted and null answered.
KuxContainer ZplgNewVirtualImageIterator(ZplgVirtualImageIteratorImpl* impl);

}  // namespace KUX_NS
