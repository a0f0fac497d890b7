/*
 * Builds the exceptions of the library, each a fixed or given message with a result code. The
 * derived types pass their text and code to the base constructor, which also keeps a UTF-8 copy of
 * the message for mWhat.
 */
#include "QDR/Exceptions.h"

#include "qelcore/String.h"

namespace QDR {

Exception::Exception() : Exception(u"An exception has occurred.") {}

// mWhat is made from mMessage because the parameter has been moved from by then. This needs
// mMessage to be declared before mWhat, as members are initialised in declaration order.
Exception::Exception(zereviz::UTF16String message, Result result)
    : mMessage(std::move(message)), mResult(result), mWhat(zereviz::utility::UTF16to8(mMessage))
{
}

Exception::~Exception() = default;

NullInterfaceException::NullInterfaceException()
    : Exception(u"A NULL interface pointer has been dereferenced.", int32_t(0x80004003))
{
}

InterfaceNotFoundException::InterfaceNotFoundException()
    : Exception(u"The requested interface has not been registered.", kResultNotSupported)
{
}

// The ID is not part of the text: callers match the text as it stands.
InterfaceNotFoundException::InterfaceNotFoundException(const IID&) : InterfaceNotFoundException() {}

IllegalComparisonException::IllegalComparisonException()
    : Exception(u"A comparison of two refs has failed because we are unable to convert one of them to QDRUnknown.",
                int32_t(0x80004005))
{
}

StartupException::StartupException() : Exception(u"The system could not start.", int32_t(0x80004005)) {}

StartupException::StartupException(Result code) : Exception(u"The system could not start.", code) {}

StartupException::StartupException(zereviz::UTF16String message, Result code) : Exception(std::move(message), code) {}

} // namespace QDR
