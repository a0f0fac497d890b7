// The shared base implementation of the window wrappers and the exported
// plain wrapper.
#include "tunedeck/QVTWindow.h"

#include <new>

#include "tunedeck/QVTWindowImpls.h"

namespace QVT {

namespace {
// Constructions still to pass before the one that fails; -1 when none fails.
int gConstructionsBeforeFault = -1;

qelui::ui::Rect ToolkitRect(const QVTRect& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

// The wrapper QVTCreateWindow makes: it holds the sub-view it made, which
// stays with whoever attached it after the wrapper is gone.
class QVTPlainWindow final : public QVTWindowImpl {
public:
    QVTPlainWindow(qelui::ui::NodeRef<qelui::ui::UI_SubView> view, void* parent, uint32_t id)
        : QVTWindowImpl(view.get(), id), mView(std::move(view))
    {
        QVTWindowImpl::SetParent(parent);
        SetState(0);
    }

private:
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mView;
};
} // namespace

namespace testing {
void FailNextWindowConstruction() { gConstructionsBeforeFault = 0; }
void FailWindowConstructionAfter(int passing) { gConstructionsBeforeFault = passing; }
} // namespace testing

namespace detail {
void CheckConstructionFault()
{
    if (gConstructionsBeforeFault >= 0 && gConstructionsBeforeFault-- == 0) {
        throw std::bad_alloc();
    }
}
} // namespace detail

QVTWindowImpl::QVTWindowImpl(qelui::ui::UI_Node* node, uint32_t id) : mID(id), mNode(node)
{
    mNode->UI_SetLocalRectF(ToolkitRect(mBounds));
    mNode->UI_SetDisabled(false);
    mNode->UI_Show(true);
}

QVTWindowImpl::~QVTWindowImpl() = default;

uint32_t QVTWindowImpl::SetParent(void* parent)
{
    if (parent == nullptr)
        return kResultNullArgument;
    mParent = parent;
    return 0;
}

uint32_t QVTWindowImpl::SetBounds(const QVTRect* bounds)
{
    if (bounds == nullptr)
        return kResultNullArgument;
    mBounds = *bounds;
    mNode->UI_SetLocalRectF(ToolkitRect(mBounds));
    return 0;
}

uint32_t QVTWindowImpl::SetState(uint32_t state)
{
    mState = state;
    mNode->UI_SetDisabled((state & kWindowStateDisabled) != 0);
    mNode->UI_Show((state & kWindowStateShown) != 0);
    return 0;
}

uint32_t QVTWindowImpl::Release()
{
    const uint32_t count = --mRefCount;
    if (count == 0)
        delete this;
    return count;
}

uint32_t QVTWindowImpl::SetMouseCallback(MouseCallback callback, void* context)
{
    mMouseCallback = callback;
    mMouseContext = context;
    return 0;
}

uint32_t QVTWindowImpl::SetToolTip(const char16_t* text)
{
    mToolTip = text != nullptr ? text : u"";
    mNode->UI_SetToolTip(mToolTip, kToolTipWidth);
    return 0;
}

void QVTWindowImpl::HideNode() { mNode->UI_Hide(true); }

void QVTWindowImpl::ShowNode() { mNode->UI_Show(true); }

void QVTWindowImpl::CallMouseCallback(int32_t action, QVTWindow* window)
{
    if (mMouseCallback != nullptr)
        mMouseCallback(action, mMouseContext, window);
}

} // namespace QVT

extern "C" uint32_t QVTCreateWindow(QVT::QVTWindow** out, void* parent, uint32_t id)
{
    if (out == nullptr)
        return QVT::kResultNullArgument;
    // No exception leaves an exported plain function: running out of memory
    // answers a null wrapper.
    try {
        QVT::detail::CheckConstructionFault();
        qelui::ui::NodeRef<qelui::ui::UI_SubView> view(new qelui::ui::UI_SubView());
        *out = new QVT::QVTPlainWindow(std::move(view), parent, id);
    } catch (...) {
        *out = nullptr;
    }
    return 0;
}
