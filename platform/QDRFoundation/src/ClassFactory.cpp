/*
 * Keeps one mutex-guarded table from class ID to creator function and makes objects through it.
 * Registration adds an entry and unregistration erases it. Creation copies the creator out under
 * the lock and calls it after the lock is released, so a class has to be registered before an
 * instance is asked for.
 */
#include "QDR/ClassFactory.h"

#include <map>
#include <mutex>
#include <string>

namespace QDR {

namespace {

struct ClassEntry {
    std::string constantName;
    std::string className;
    ClassCreator creator = nullptr;
    ClassCategoriesFunc categories = nullptr;
};

struct ClassTable {
    std::mutex mutex;
    std::map<CLSID, ClassEntry> classes;
};

ClassTable& Table()
{
    static ClassTable* table = new ClassTable; // outlives static destructors of other libraries
    return *table;
}

} // namespace

Result ClassFactory::RegisterQDRClass(const CLSID& classID, const char* constantName, const char* className,
                                      ClassCreator creator, ClassCategoriesFunc categories)
{
    // With null creators refused here, CreateClassInstanceRef can call what it finds without a
    // check of its own.
    if (!creator || classID.IsNull())
        return kResultInvalidArgument;
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    // try_emplace leaves an existing entry as it was, so a second registration of an ID fails and
    // the first creator stays in force.
    auto [it, inserted] = table.classes.try_emplace(classID);
    if (!inserted)
        return kResultClassAlreadyRegistered;
    it->second = ClassEntry{constantName ? constantName : "", className ? className : "", creator, categories};
    return kSuccess;
}

Result ClassFactory::UnregisterQDRClass(const CLSID& classID)
{
    ClassTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.classes.erase(classID) ? kSuccess : kResultClassNotRegistered;
}

void QDRGetClassCategories(std::vector<GUID>&) {}

InterfaceRef<QDRUnknown> CreateClassInstanceRef(const CLSID& classID)
{
    ClassCreator creator = nullptr;
    {
        ClassTable& table = Table();
        std::lock_guard lock(table.mutex);
        auto it = table.classes.find(classID);
        // An unknown ID gives an empty reference, not an exception.
        if (it == table.classes.end())
            return {};
        creator = it->second.creator;
    }
    // Outside the lock: creators may create or register other classes.
    InterfaceRef<QDRUnknown> out;
    creator(out);
    return out;
}

} // namespace QDR
