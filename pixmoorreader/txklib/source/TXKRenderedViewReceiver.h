// What a rendering tells the views of its text: the areas that changed,
// the rendering itself after an update that composed, and the rendering
// that replaces the one a view watched.
#pragma once

#include "TXKArray.h"
#include "TXKBroadcaster.h"
#include "TXKTypes.h"

namespace TXK {

class RenderedText;

using RectangleList = Array<Rectangle<Real>>;

// In slot order.
class MRenderedViewReceiver : public virtual MReceiver {
public:
  ~MRenderedViewReceiver() override = default;
  virtual void AreasChanged(const RectangleList& areas) = 0;
  virtual void RenderingComposed(RenderedText* /*rendering*/) {}
  virtual void RenderingReplaced(RenderedText* /*replacement*/) {}
};

}  // namespace TXK
