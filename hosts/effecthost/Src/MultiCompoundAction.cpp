/*
 * Keeps a list of compound actions addressed by index, and can merge them into one. Parts are
 * created on demand, and a part that could not be made stays null until it is used, when an
 * exception is thrown.
 */
#include "effecthost/MultiCompoundAction.h"

#include "BE/Catalogue.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"

namespace Zq {

namespace {
// Null when the class cannot be made.
QDR::InterfaceRef<BE::ICompoundAction> NewCompound()
{
    return QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
}
} // namespace

void MultiCompoundAction::AppendAction(unsigned int index, QDR::InterfaceRef<BE::IAction> action)
{
    // Fills the gaps too: index 2 on an empty list creates parts 0, 1 and 2.
    while (mParts.size() < size_t(index) + 1)
        mParts.push_back(NewCompound());
    const auto& part = mParts[index];
    if (!part)
        throw QDR::NullInterfaceException();
    part->AddAction(std::move(action));
}

QDR::InterfaceRef<BE::ICompoundAction> MultiCompoundAction::GetCompoundAction(unsigned int index) const
{
    if (index < mParts.size())
        return mParts[index];
    // This compound is not stored, so actions added to it never reach the list.
    return NewCompound();
}

QDR::InterfaceRef<BE::ICompoundAction> MultiCompoundAction::GetCombinedCompoundAction() const
{
    QDR::InterfaceRef<BE::ICompoundAction> result = NewCompound();
    for (unsigned int i = 0; i < GetCount(); ++i) {
        QDR::InterfaceRef<BE::ICompoundAction> part = GetCompoundAction(i);
        if (!part)
            throw QDR::NullInterfaceException();
        if (part->IsEmpty())
            continue;
        if (!result)
            throw QDR::NullInterfaceException();
        result->AddAction(QDR::QueryInterfaceRef<BE::IAction>(part));
    }
    return result;
}

void MultiCompoundAction::Clear()
{
    // Parts are replaced, not emptied, so the list keeps its length and references handed out
    // earlier keep their actions.
    for (auto& part : mParts)
        part = NewCompound();
}

} // namespace Zq
