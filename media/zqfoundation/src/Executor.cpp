/*
 * Holds two process-wide hooks supplied from outside, an executor that runs actions and a function
 * that finds a document ID and content state for a path, and forwards calls to them. An executor
 * must be set before either execute function is called, whereas a lookup without a registered
 * function just returns -1.
 */
#include "zq/Executor.h"

#include "QDR/ClassFactory.h"
#include "qelcore/Error.h"

namespace Zq {

namespace {

constexpr char kSourceFile[] = "Src/Executor";

BE::IExecutorRef sExecutor;
ZqFoundation::GetDocumentIDAndContentStateFunc sDocumentResolver = nullptr;

void Check(bool ok, const char* condition) { zereviz::config::CheckInputContract(ok, condition, kSourceFile, 0); }

} // namespace

// An empty reference clears the executor; after that, both execute functions fail their check.
void SetExecutor(BE::IExecutorRef executor)
{
    // The new one is held before the old one goes, so setting the same
    // executor again keeps it alive.
    BE::IExecutorRef old = std::move(sExecutor);
    sExecutor = std::move(executor);
}

// The ID and the text must both be non-empty. They reach the executor as properties in a new map,
// not as arguments.
void ExecuteAction(const BE::IActionRef& action, const zereviz::UTF16String& actionID,
                   const zereviz::UTF16String& actionText)
{
    Check(bool(action), "inAction != NULL");
    Check(!actionID.empty(), "!inActionID.empty()");
    Check(!actionText.empty(), "!inActionText.empty()");
    Check(bool(sExecutor), "sExecutor != NULL");
    auto properties = QDR::CreateClassInstanceRef<BE::IPropertyMap>(BE::kPropertyMapClassID);
    if (!properties)
        throw QDR::NullInterfaceException();
    properties->SetValue(BE::kActionPropertyID, BE::SerializeableValue<zereviz::UTF16String>(actionID), false);
    properties->CompleteWrite(false);
    properties->SetValue(BE::kActionPropertyDescription, BE::SerializeableValue<zereviz::UTF16String>(actionText),
                         false);
    properties->CompleteWrite(false);
    // A local reference keeps the executor alive until the call returns, even if the action itself
    // replaces it through SetExecutor.
    BE::IExecutorRef executor = sExecutor;
    executor->Execute(action, properties);
}

// Needs no ID or text, since no property map is passed on.
void ExecuteActionWithoutUndo(const BE::IActionRef& action, bool flag)
{
    Check(bool(action), "inAction != NULL");
    Check(bool(sExecutor), "sExecutor != NULL");
    BE::IExecutorRef executor = sExecutor;
    executor->ExecuteWithoutUndo(action, flag, nullptr);
}

namespace ZqFoundation {

// Replaces the earlier function; null removes it.
void RegisterGetDocumentIDAndContentStateFromPathFunction(GetDocumentIDAndContentStateFunc function)
{
    sDocumentResolver = function;
}

// Without a registered function both outputs stay untouched. Otherwise the result is whatever that
// function returns.
int GetDocumentIDAndContentStateFromPath(const zereviz::UTF16String& path, bool flag,
                                         zereviz::utility::Guid& documentID, zereviz::utility::Guid& contentState)
{
    if (!sDocumentResolver)
        return -1;
    return sDocumentResolver(path, flag, documentID, contentState);
}

} // namespace ZqFoundation
} // namespace Zq
