// The base of every stream of the engine. A streamable object hands each
// member with its key to one of the operations below; the concrete stream
// (the reader of stored documents, the resource walkers) decides what
// happens to it. The wrapper members package containers for the generic
// operations.
#pragma once

#include <cstdint>
#include <type_traits>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKFactory.h"
#include "TXKList.h"
#include "TXKStreamable.h"
#include "TXKTypes.h"
#include "TXKVirtualContainer.h"
#include "TXKVirtualStrike.h"

namespace TXK {

class DocumentResources;
class VirtualAutoResource;
class VirtualSharedResource;
template <class T>
class ConstAutoResource;
template <class T>
class SharedResource;
class VirtualFont;
class StyleSheet;
class CompositeFontClass;
class MojiKumiCodeToClass;
class ParagraphSheet;
class JapaneseWordBreaks;
class MojiKumiTable;
class ListStyle;
class TextFrame;
class WrapPath;
class GlyphStrikeAnnotation;

using IntContainer = AutoPtr<VirtualContainer<std::int32_t>>;
using RealContainer = AutoPtr<VirtualContainer<Real>>;
using ObjectContainer = AutoPtr<VirtualContainer<MStreamable>>;
using ObjectFactory = AutoPtr<VirtualFactory<MStreamable>>;

class Stream {
public:
  // The stream's own version record.
  class StreamableVersionInfo : public TXKAlloc::Object, public MStreamable {
  public:
    explicit StreamableVersionInfo(std::int32_t version = 3) : version(version) {}
    void Stream(TXK::Stream& stream) override;
    std::int32_t version;
  };

  Stream(DocumentResources* resources, std::int32_t version, std::int32_t mode, std::int32_t parameter1,
         std::int32_t parameter2);

  // Slot 0; the 37 operations after it keep their order.
  virtual ~Stream();
  virtual void StreamObjectWithDefault(MStreamable& object, const StreamKey& key,
                                       const StreamableDefault& defaults) = 0;
  virtual void StreamObjectHolder(const AutoPtr<AutoRef<MStreamable>>& reference, const StreamKey& key) = 0;
  virtual void StreamObjectContainer(const ObjectContainer& container, const StreamKey& key,
                                     const ObjectFactory& factory) = 0;
  virtual void StreamByteStringArray(const AutoPtr<VirtualContainer<Array<char>>>& container, const StreamKey& key) = 0;
  virtual void StreamStringArray(const AutoPtr<VirtualContainer<Array<unsigned short>>>& container,
                                 const StreamKey& key) = 0;
  virtual void StreamBoolArray(const AutoPtr<VirtualContainer<bool>>& container, const StreamKey& key) = 0;
  virtual void StreamRealArrayWithValue(const RealContainer& container, const StreamKey& key, Real value) = 0;
  virtual void StreamRealArrayWithDefault(const RealContainer& container, const StreamKey& key,
                                          const RealContainer& defaults) = 0;
  virtual void StreamRealContainer(const RealContainer& container, const StreamKey& key) = 0;
  virtual void StreamIntContainer(const IntContainer& container, const StreamKey& key) = 0;
  virtual void StreamEnumWithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) = 0;
  virtual void StreamEnum(std::int32_t* value, const StreamKey& key) = 0;
  virtual void StreamIntegerKind1WithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) = 0;
  virtual void StreamIntegerKind1(std::int32_t* value, const StreamKey& key) = 0;
  virtual void StreamIntegerKind0WithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) = 0;
  virtual void StreamIntegerKind0(std::int32_t* value, const StreamKey& key) = 0;
  virtual void StreamObject(MStreamable* object, const StreamKey& key) = 0;
  virtual void StreamByteStringWithDefault(Array<char>& value, const StreamKey& key,
                                           const Array<char>& defaultValue) = 0;
  virtual void StreamByteString(Array<char>& value, const StreamKey& key) = 0;
  virtual void StreamStringWithDefault(Array<unsigned short>& value, const StreamKey& key,
                                       const Array<unsigned short>& defaultValue) = 0;
  virtual void StreamString(Array<unsigned short>& value, const StreamKey& key) = 0;
  virtual void StreamCharacterWithDefault(unsigned short* value, const StreamKey& key, unsigned short defaultValue) = 0;
  virtual void StreamCharacter(unsigned short* value, const StreamKey& key) = 0;
  virtual void StreamBoolWithDefault(bool* value, const StreamKey& key, bool defaultValue) = 0;
  virtual void StreamBool(bool* value, const StreamKey& key) = 0;
  virtual void StreamRealWithDefault(Real* value, const StreamKey& key, Real defaultValue) = 0;
  virtual void StreamReal(Real* value, const StreamKey& key) = 0;
  virtual void StreamIntegerWithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) = 0;
  virtual void StreamInteger(std::int32_t* value, const StreamKey& key) = 0;
  // The three predicates the reader does not override.
  virtual bool FiltersByMark(unsigned char* mark);
  virtual bool ExchangesOptionalKeys();
  virtual bool ExchangesOptionalGroups();
  virtual void StreamObjectList(const ObjectContainer& container, const StreamKey& key,
                                const ObjectFactory& factory) = 0;
  virtual void StreamText(const AutoPtr<VirtualContainer<unsigned short>>& container, const StreamKey& key) = 0;
  virtual void StreamBytes(const AutoPtr<VirtualContainer<char>>& container, const StreamKey& key) = 0;
  virtual void StreamResource(const AutoPtr<VirtualAutoResource>& adaptor,
                              const AutoPtr<VirtualContainer<VirtualSharedResource>>& container, const StreamKey& key,
                              const ObjectFactory& factory) = 0;
  virtual bool IteratesMarkedOnly();

  // Wrappers: each builds a virtual container over the member for the one
  // call; a stream that keeps it holds its own reference.
  template <class T>
  void StreamObjectRef(AutoPtr<T>& member, const AutoPtr<VirtualFactory<T>>& factory, const StreamKey& key) {
    AutoPtr<AutoRef<MStreamable>> reference(new AutoRefTemplate<T, MStreamable>(&member, factory));
    StreamObjectHolder(reference, key);
  }
  template <class C>
  void StreamObjectArray(C& array, const StreamKey& key, const ObjectFactory& factory) {
    ObjectContainer container(new DynamicVirtualContainer<C, MStreamable>(&array));
    StreamObjectContainer(container, key, factory);
  }
  template <class C>
  void StreamObjectArray(C& array, const StreamKey& key) {
    ObjectFactory factory(new DynamicFactory<typename C::value_type, MStreamable>());
    StreamObjectArray(array, key, factory);
  }
  // A UTF-16 array through slot 34 (the text operation); not in mode 2.
  template <class C>
  void StreamUTF16Array(C& array, const StreamKey& key) {
    if (mode == 2) return;
    const AutoPtr<VirtualContainer<unsigned short>> container(new VirtualArrayContainer<C>(&array));
    StreamText(container, key);
  }
  // Shadow-style records (a glyph strike's flat runs): the generic array
  // with a new factory of the element type.
  template <class C>
  void StreamShadowStylesArray(C& array, const StreamKey& key) {
    StreamObjectArray(array, key);
  }
  // In mode 2 the plain arrays are skipped without building anything.
  template <class C>
  void StreamIntArray(C& array, const StreamKey& key) {
    if (mode == 2) return;
    IntContainer container(new SimpleVirtualContainer<C>(&array));
    StreamIntContainer(container, key);
  }
  template <class C>
  void StreamRealArray(C& array, const StreamKey& key) {
    if (mode == 2) return;
    RealContainer container(new SimpleVirtualContainer<C>(&array));
    StreamRealContainer(container, key);
  }
  // The strike members (defined with the strikes); the container forms do
  // nothing in mode 2, the transform always streams.
  void StreamTransformWithDefault(TransformInParent& transform, const StreamKey& key);
  void StreamPoint(Point<Real>& point, const StreamKey& key);
  void StreamPointWithDefault(Point<Real>& point, const StreamKey& key, const Point<Real>& defaults);
  void StreamRectangle(Rectangle<Real>& rectangle, const StreamKey& key);
  void StreamRectangleWithDefault(Rectangle<Real>& rectangle, const StreamKey& key, const Rectangle<Real>& defaults);
  // A group glyph strike's annotation against the default annotation.
  void StreamAnnotationWithDefault(GlyphStrikeAnnotation& annotation, const StreamKey& key);
  void StreamStrikeList(StrikeList& strikes, const StreamKey& key, const ObjectFactory& factory) {
    ObjectContainer container(new AutoVirtualContainer<StrikeList, MStreamable>(&strikes));
    StreamObjectList(container, key, factory);
  }

  // A set's entries, through a container that can skip unmarked entries;
  // made in every mode. Defined with the resources (TXKResource.h).
  template <class T>
  void StreamSharedResourceArray(Array<SharedResource<T>>& entries, const StreamKey& key, const ObjectFactory& factory);
  // One resource reference: an adaptor over the handle and the set of its
  // kind in this stream's document, the set's entries, and the first
  // factory for a shared handle, else the second.
  template <class T>
  void StreamResourceHandle(ConstAutoResource<T>& handle, const StreamKey& key);
  // The per-kind names of the same wrapper.
#define TXK_RESOURCE_WRAPPER(Name, Kind) \
  template <class K = Kind> \
  void Name(ConstAutoResource<K>& handle, const StreamKey& key) { \
    static_assert(std::is_same_v<K, Kind>, #Name " streams " #Kind); \
    StreamResourceHandle(handle, key); \
  }
  TXK_RESOURCE_WRAPPER(StreamFontResource, VirtualFont)
  TXK_RESOURCE_WRAPPER(StreamStyleSheetResource, StyleSheet)
  TXK_RESOURCE_WRAPPER(StreamCompositeFontClassResource, CompositeFontClass)
  TXK_RESOURCE_WRAPPER(StreamMojiKumiCodeToClassResource, MojiKumiCodeToClass)
  TXK_RESOURCE_WRAPPER(StreamParagraphSheetResource, ParagraphSheet)
  TXK_RESOURCE_WRAPPER(StreamJapaneseWordBreaksResource, JapaneseWordBreaks)
  TXK_RESOURCE_WRAPPER(StreamMojiKumiTableResource, MojiKumiTable)
  TXK_RESOURCE_WRAPPER(StreamListStyleResource, ListStyle)
  TXK_RESOURCE_WRAPPER(StreamTextFrameResource, TextFrame)
  TXK_RESOURCE_WRAPPER(StreamWrapPathResource, WrapPath)
#undef TXK_RESOURCE_WRAPPER
  DocumentResources* resources;
  // The "is set" flag of the member about to be streamed, or null.
  bool* currentFlag;
  StreamableVersionInfo versionInfo;
  std::int32_t parameter1;
  std::int32_t parameter2;
  // 0 reading, 1 switching resources, 2 walking objects (plain values
  // skipped).
  std::int32_t mode;
  std::int32_t version;
};

}  // namespace TXK
