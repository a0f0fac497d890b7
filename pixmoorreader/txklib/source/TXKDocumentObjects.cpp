/*
 * Streams a document's settings, text objects and original Normal features under the consecutive
 * keys 0 to 3. Stream makes its calls in key order; the constructor stores what it is given and
 * leaves the text object list empty.
 */
#include "TXKDocumentObjects.h"

#include "TXKFactory.h"
#include "TXKStream.h"
#include "TXKVirtualContainer.h"

namespace TXK {

DocumentObjects::DocumentObjects(const AutoPtr<UndoContext>& undoContext, const DocumentSettings& initial,
                                 Document* owner)
    : settings(initial), undo(undoContext), document(owner) {}

void DocumentObjects::Stream(TXK::Stream& stream) {
  stream.StreamObject(&settings, StreamKey{"DocumentSettings", 0, 2});
  // The factory names no objects: every element is a new text object of
  // this document.
  const ObjectContainer container(new AutoVirtualContainer<TextObjectList, MStreamable>(&textObjects));
  const ObjectFactory factory(new FactoryWrapper<TextObject, MStreamable>(
      AutoPtr<VirtualFactory<TextObject>>(new TextObjectFactory(document))));
  stream.StreamObjectContainer(container, StreamKey{"TextObjects", 1, 2}, factory);
  // The flag has to be set just before the object it belongs to. It is cleared at the end so that
  // later streaming does not reach this object's members.
  stream.currentFlag = &hasOriginalNormalStyleFeatures;
  stream.StreamObject(&originalNormalStyleFeatures, StreamKey{"OriginalNormalStyleFeatures", 2, 2});
  stream.currentFlag = &hasOriginalNormalParagraphFeatures;
  stream.StreamObject(&originalNormalParagraphFeatures, StreamKey{"OriginalNormalParagraphFeatures", 3, 2});
  stream.currentFlag = nullptr;
}

}  // namespace TXK
