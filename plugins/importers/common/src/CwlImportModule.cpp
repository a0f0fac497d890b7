/*
 * Builds the alert texts for exceptions that escape an import module and passes them on to QDR,
 * and holds the one glue state that callers share. The two selector texts open with the same
 * prefix and the instance address. The creation text carries a type name instead, as there is no
 * instance yet.
 */
#include "importers/CwlImportModule.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "QDR/UnhandledException.h"

namespace importers {

CwlGlueState& GetGlueState()
{
    static CwlGlueState state;
    return state;
}

std::string CwlTypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler returns a malloc buffer, hence std::free as the deleter. If demangling fails,
    // the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return std::string("class ") + (status == 0 && name ? name.get() : type.name());
}

namespace {

std::string Hex(const void* p)
{
    static const char kDigits[] = "0123456789abcdef";
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    std::string out;
    // Testing after the first digit makes a null pointer print as 0x0.
    do {
        out.insert(out.begin(), kDigits[v & 15]);
        v >>= 4;
    } while (v);
    return out;
}

// The pieces are joined as they stand, blanks and all.
std::string Head(const void* instance)
{
    return std::string("plugin.CwlImportModule ") + " importmod" + ":" + "0x" + Hex(instance);
}

} // namespace

std::string CwlCreationAlertText(const std::string& typeName, const char* what)
{
    return "<plugin.CwlImportModule> An exception occured creating ImportModule " + typeName + " what() returned " +
           (what ? what : "") + "\n";
}

std::string CwlExceptionAlertText(const void* instance, int32_t selector, const char* what)
{
    // A null what adds nothing; appending a null char pointer would be undefined.
    return Head(instance) + " Threw an EXCEPTION during " + " selector" + ":" + std::to_string(selector) +
           ". what() returned " + (what ? what : "") + "\n";
}

std::string CwlUnknownExceptionAlertText(const void* instance, int32_t selector)
{
    return Head(instance) + " Threw an unknown EXCEPTION during " + " selector" + ":" + std::to_string(selector) + "\n";
}

bool CwlAlert(bool& shown, const std::string& text) { return QDR::ThrowAfterUnhandledExceptionAlert(shown, text); }

} // namespace importers
