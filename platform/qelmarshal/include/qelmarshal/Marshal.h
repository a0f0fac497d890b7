// Variant trees and remote procedure calls over a qeltransport session.
// A variant is a shared pointer to a boost::any holding one of seven kinds:
// double, UTF-16 string, bool, int64_t, uint64_t, an Array or an Object.
// On the wire each message is UTF-8 JSON text: requests {"id", "method",
// "params"}, notifications without "id", replies {"id", "result"} or
// {"id", "error": {"code", "message"}}.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>

#include "qelcore/String.h"
#include "qeltransport/SocketTransport.h"

namespace qelmarshal {

using Variant = boost::shared_ptr<boost::any>;
using Array = std::deque<Variant>;
using Object = std::map<zereviz::UTF16String, Variant>;

Variant MakeObject();
Variant MakeArray();
// Stores a copy of `value` as the member `key` of the object in `object`;
// a key already present is replaced.
void AddToObject(Variant& object, const char* key, const Variant& value);
// Stores a copy of `element` at the end of the array in `array`.
void AppendToArray(Variant& array, const Variant& element);
// The member, or an empty pointer when absent (or when `object` holds no object).
Variant GetVariantInObject(const Object& object, const char* key);
Variant GetVariantInObject(const Variant& object, const char* key);
bool ObjectHasProperty(const Object& object, const char* key);

// The call variant: an object with "method" and "params".
Variant BuildCall(const char* method, const Variant& params);

// JSON text of a tree, and back. ToJson fails (false) on a string that
// UTF-8 cannot carry (a lone surrogate), on a kind outside the seven and on
// a non-finite real; FromJson on text that is not JSON.
bool ToJson(const Variant& value, std::string& text);
bool FromJson(const std::string& text, Variant& value);

using ReplyHandler = std::function<void(const Variant& reply)>;
using ErrorHandler = std::function<void(int32_t code, const zereviz::UTF16String& message)>;

// Error codes the client gives its own error handlers.
inline constexpr int32_t kErrorSessionClosed = -32000;
inline constexpr int32_t kErrorNotEncodable = -32001;

// The calling end of a session.
class RPCClient {
public:
    explicit RPCClient(const qeltransport::SessionPtr& session);
    ~RPCClient();
    RPCClient(const RPCClient&) = delete;
    RPCClient& operator=(const RPCClient&) = delete;

    // Sends the call; later exactly one handler runs on the transport's
    // executor. A call that cannot be encoded or sent, and every request
    // still outstanding when the session closes (or the client goes), gets
    // its error handler.
    void SendRequest(const Variant& call, ReplyHandler onReply, ErrorHandler onError);
    // Sends the call with no reply; false when it could not be sent.
    bool SendNotification(const Variant& call);

    struct State;

private:
    std::shared_ptr<State> mState;
};

// The answering end: methods bound to handlers. A handler answers through
// the Responder it is given, at once or later from any thread; a Responder
// answers once, later answers are dropped.
class Responder {
public:
    void Reply(const Variant& result) const;
    void Error(int32_t code, const zereviz::UTF16String& message) const;
    // Closes the session instead of answering.
    void CloseSession() const;
    // The session the call came on.
    qeltransport::SessionPtr GetSession() const;

    struct Target;
    std::shared_ptr<Target> mTarget;
};

class RPCServer {
public:
    using MethodHandler = std::function<void(const Variant& params, const Responder& responder)>;
    using NotificationHandler = std::function<void(const Variant& params)>;

    void BindMethod(const std::string& name, MethodHandler handler);
    void BindNotification(const std::string& name, NotificationHandler handler);
    // Answers the requests of every method not bound by name.
    using DefaultHandler =
        std::function<void(const std::string& method, const Variant& params, const Responder& responder)>;
    void BindDefaultMethod(DefaultHandler handler);
    // Every call (request or notification) is shown here first (method and params).
    void SetCallObserver(std::function<void(const std::string& method, const Variant& params)> observer);
    // Serves one session; messages run on the transport's executor.
    void Serve(const qeltransport::SessionPtr& session);

private:
    struct Bindings;
    std::shared_ptr<Bindings> bindings();
    std::shared_ptr<Bindings> mBindings;
};

} // namespace qelmarshal
