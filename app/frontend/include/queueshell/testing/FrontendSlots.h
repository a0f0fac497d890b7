// For tests: fills the front end's slots as the main window does, with the
// real batch factory (made by class ID), its queue and encoder and a test
// window as the main-window parent, and empties them when it goes.
#pragma once

#include "QDR/ClassFactory.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Window.h"
#include "queueshell/Frontend.h"

namespace QVT::Frontend::testing {

class FrontendSlots {
public:
    // Without `withWindow` the main-window parent stays empty.
    explicit FrontendSlots(bool withWindow = true)
    {
        mFactory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
        if (mFactory) {
            mQueue = mFactory->GetBatch();
            mEncoder = mFactory->GetBatchEncoder(mQueue);
        }
        if (withWindow)
            mWindow = qelui::ui::NodeRef<qelui::ui::OS_Window>(
                new qelui::ui::OS_Window("QueueShellTestWindow", qelui::paintrig::NewOSSupplier()));
        SetMainWindowSlots(mFactory, mQueue, mEncoder, {}, qelui::ui::UI_NodeRef(mWindow));
    }
    ~FrontendSlots() { ClearMainWindowSlots(); }
    FrontendSlots(const FrontendSlots&) = delete;
    FrontendSlots& operator=(const FrontendSlots&) = delete;

    const QVTBatch::IBatchFactoryRef& Factory() const { return mFactory; }
    const QVTBatch::IBatchRef& Queue() const { return mQueue; }
    const QVTBatch::IBatchEncoderRef& Encoder() const { return mEncoder; }
    qelui::ui::OS_Window* Window() const { return mWindow.get(); }

private:
    QVTBatch::IBatchFactoryRef mFactory;
    QVTBatch::IBatchRef mQueue;
    QVTBatch::IBatchEncoderRef mEncoder;
    qelui::ui::NodeRef<qelui::ui::OS_Window> mWindow;
};

} // namespace QVT::Frontend::testing
