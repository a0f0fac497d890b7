#include "qelmarshal/Marshal.h"

#include <cmath>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

namespace qelmarshal {

using json = nlohmann::json;
using zereviz::UTF16String;

Variant MakeObject() { return Variant(new boost::any(Object())); }
Variant MakeArray() { return Variant(new boost::any(Array())); }

void AddToObject(Variant& object, const char* key, const Variant& value)
{
    Object& map = boost::any_cast<Object&>(*object);
    map[zereviz::utility::AsciiToUTF16(key)] = value;
}

void AppendToArray(Variant& array, const Variant& element) { boost::any_cast<Array&>(*array).push_back(element); }

Variant GetVariantInObject(const Object& object, const char* key)
{
    auto it = object.find(zereviz::utility::AsciiToUTF16(key));
    return it == object.end() ? Variant() : it->second;
}

Variant GetVariantInObject(const Variant& object, const char* key)
{
    if (!object)
        return {};
    const Object* map = boost::any_cast<Object>(object.get());
    return map ? GetVariantInObject(*map, key) : Variant();
}

bool ObjectHasProperty(const Object& object, const char* key)
{
    return object.count(zereviz::utility::AsciiToUTF16(key)) != 0;
}

Variant BuildCall(const char* method, const Variant& params)
{
    Variant call = MakeObject();
    AddToObject(call, "method", Variant(new boost::any(zereviz::utility::AsciiToUTF16(method))));
    AddToObject(call, "params", params ? params : MakeArray());
    return call;
}

namespace {

// UTF-16 to UTF-8, refusing lone surrogates (the shared conversion would
// replace them).
bool toUtf8(const std::u16string& in, std::string& out)
{
    for (size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= in.size() || in[i + 1] < 0xDC00 || in[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    out = zereviz::utility::UTF16to8(in);
    return true;
}

// The JSON reader has checked the UTF-8 already.
std::u16string toUtf16(const std::string& in) { return zereviz::utility::UTF8to16(in); }

bool toJson(const Variant& v, json& out, int depth)
{
    if (!v || depth > 256)
        return false;
    const boost::any& a = *v;
    if (const double* d = boost::any_cast<double>(&a)) {
        if (!std::isfinite(*d))
            return false;
        out = *d;
    } else if (const UTF16String* s = boost::any_cast<UTF16String>(&a)) {
        std::string u8;
        if (!toUtf8(*s, u8))
            return false;
        out = std::move(u8);
    } else if (const bool* b = boost::any_cast<bool>(&a)) {
        out = *b;
    } else if (const int64_t* i = boost::any_cast<int64_t>(&a)) {
        out = *i;
    } else if (const uint64_t* u = boost::any_cast<uint64_t>(&a)) {
        out = *u;
    } else if (const Array* arr = boost::any_cast<Array>(&a)) {
        out = json::array();
        for (const Variant& e : *arr) {
            json j;
            if (!toJson(e, j, depth + 1))
                return false;
            out.push_back(std::move(j));
        }
    } else if (const Object* obj = boost::any_cast<Object>(&a)) {
        out = json::object();
        for (const auto& [k, e] : *obj) {
            std::string key;
            json j;
            if (!toUtf8(k, key) || !toJson(e, j, depth + 1))
                return false;
            out[key] = std::move(j);
        }
    } else {
        return false;
    }
    return true;
}

Variant fromJson(const json& j)
{
    switch (j.type()) {
    case json::value_t::number_float: return Variant(new boost::any(j.get<double>()));
    case json::value_t::number_integer: return Variant(new boost::any(j.get<int64_t>()));
    case json::value_t::number_unsigned: return Variant(new boost::any(j.get<uint64_t>()));
    case json::value_t::boolean: return Variant(new boost::any(j.get<bool>()));
    case json::value_t::string: return Variant(new boost::any(toUtf16(j.get_ref<const std::string&>())));
    case json::value_t::array: {
        Array arr;
        for (const json& e : j)
            arr.push_back(fromJson(e));
        return Variant(new boost::any(std::move(arr)));
    }
    case json::value_t::object: {
        Object obj;
        for (auto it = j.begin(); it != j.end(); ++it)
            obj[toUtf16(it.key())] = fromJson(it.value());
        return Variant(new boost::any(std::move(obj)));
    }
    default:
        // null has no kind of its own: an empty pointer, as an absent member.
        return Variant();
    }
}

// nlohmann's parser recurses; deeper text than this is refused first.
bool tooDeep(const std::string& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > 256)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

bool parse(const std::string& text, json& out)
{
    if (tooDeep(text))
        return false;
    out = json::parse(text, nullptr, false);
    return !out.is_discarded();
}

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::strict); }

} // namespace

bool ToJson(const Variant& value, std::string& text)
{
    json j;
    if (!toJson(value, j, 0))
        return false;
    text = dump(j);
    return true;
}

bool FromJson(const std::string& text, Variant& value)
{
    json j;
    if (!parse(text, j))
        return false;
    value = fromJson(j);
    return true;
}

// --- client ---

struct RPCClient::State : std::enable_shared_from_this<RPCClient::State> {
    qeltransport::SessionPtr session;
    std::mutex mutex;
    uint64_t nextID = 1;
    bool closed = false;
    std::map<uint64_t, std::pair<ReplyHandler, ErrorHandler>> outstanding;

    void onMessage(std::string&& text)
    {
        json j;
        if (!parse(text, j) || !j.is_object() || !j.contains("id") || !j["id"].is_number_unsigned()) {
            session->shutdown(); // a malformed message ends the session
            return;
        }
        const uint64_t id = j["id"].get<uint64_t>();
        std::pair<ReplyHandler, ErrorHandler> handlers;
        {
            std::lock_guard lock(mutex);
            auto it = outstanding.find(id);
            if (it == outstanding.end())
                return;
            handlers = std::move(it->second);
            outstanding.erase(it);
        }
        if (j.contains("result")) {
            handlers.first(fromJson(j["result"]));
        } else {
            int32_t code = -1;
            UTF16String message;
            if (j.contains("error") && j["error"].is_object()) {
                const json& e = j["error"];
                if (e.contains("code") && e["code"].is_number_integer())
                    code = int32_t(e["code"].get<int64_t>());
                if (e.contains("message") && e["message"].is_string())
                    message = toUtf16(e["message"].get<std::string>());
            }
            handlers.second(code, message);
        }
    }

    void post(std::function<void()> call)
    {
        if (session)
            session->Post(std::move(call));
        else
            std::thread(std::move(call)).detach();
    }

    void failAll(const char16_t* why, bool onExecutor)
    {
        std::map<uint64_t, std::pair<ReplyHandler, ErrorHandler>> failed;
        {
            std::lock_guard lock(mutex);
            closed = true;
            failed.swap(outstanding);
        }
        for (auto& [id, h] : failed) {
            if (onExecutor)
                h.second(kErrorSessionClosed, why);
            else
                post([e = std::move(h.second), why] { e(kErrorSessionClosed, why); });
        }
    }
};

RPCClient::RPCClient(const qeltransport::SessionPtr& session) : mState(std::make_shared<State>())
{
    mState->session = session;
    std::weak_ptr<State> weak = mState;
    if (session)
        session->SetReceiver(
            [weak](std::string&& text) {
                if (auto s = weak.lock())
                    s->onMessage(std::move(text));
            },
            [weak] {
                if (auto s = weak.lock())
                    s->failAll(u"session closed", true);
            });
    else
        mState->closed = true;
}

RPCClient::~RPCClient()
{
    // Whatever is outstanding learns that no reply will come.
    mState->failAll(u"client released", false);
}

void RPCClient::SendRequest(const Variant& call, ReplyHandler onReply, ErrorHandler onError)
{
    auto failLater = [&](int32_t code, const char16_t* why) {
        // Later, never inside the caller's own call.
        mState->post([onError, code, why] { onError(code, why); });
    };
    json j;
    if (!call || !toJson(call, j, 0) || !j.is_object()) {
        failLater(kErrorNotEncodable, u"call cannot be encoded");
        return;
    }
    uint64_t id;
    {
        std::lock_guard lock(mState->mutex);
        if (mState->closed || !mState->session || mState->session->IsClosed()) {
            failLater(kErrorSessionClosed, u"session closed");
            return;
        }
        id = mState->nextID++;
        mState->outstanding.emplace(id, std::make_pair(std::move(onReply), onError));
    }
    j["id"] = id;
    if (!mState->session->Send(dump(j))) {
        std::lock_guard lock(mState->mutex);
        if (mState->outstanding.erase(id))
            failLater(kErrorSessionClosed, u"session closed");
    }
}

bool RPCClient::SendNotification(const Variant& call)
{
    json j;
    if (!call || !toJson(call, j, 0) || !j.is_object() || !mState->session)
        return false;
    return mState->session->Send(dump(j));
}

// --- server ---

struct Responder::Target {
    Target(qeltransport::SessionPtr s, json i) : session(std::move(s)), id(std::move(i)) {}

    qeltransport::SessionPtr session;
    json id;
    std::mutex mutex;
    bool answered = false;

    void send(json reply)
    {
        {
            std::lock_guard lock(mutex);
            if (answered)
                return;
            answered = true;
        }
        reply["id"] = id;
        session->Send(dump(reply));
    }
};

void Responder::Reply(const Variant& result) const
{
    if (!mTarget)
        return;
    json r;
    if (!result) {
        r = json::object();
    } else if (!toJson(result, r, 0)) {
        json e = {{"code", kErrorNotEncodable}, {"message", "reply cannot be encoded"}};
        mTarget->send({{"error", e}});
        return;
    }
    mTarget->send({{"result", r}});
}

void Responder::Error(int32_t code, const UTF16String& message) const
{
    if (!mTarget)
        return;
    std::string text;
    if (!toUtf8(message, text))
        text = "error";
    mTarget->send({{"error", {{"code", code}, {"message", text}}}});
}

void Responder::CloseSession() const
{
    if (mTarget)
        mTarget->session->shutdown();
}

qeltransport::SessionPtr Responder::GetSession() const { return mTarget ? mTarget->session : nullptr; }

struct RPCServer::Bindings {
    std::mutex mutex;
    std::map<std::string, MethodHandler> methods;
    std::map<std::string, NotificationHandler> notifications;
    std::function<void(const std::string&, const Variant&)> observer;
    DefaultHandler fallback;
};

void RPCServer::BindDefaultMethod(DefaultHandler handler)
{
    auto b = bindings();
    std::lock_guard lock(b->mutex);
    b->fallback = std::move(handler);
}

std::shared_ptr<RPCServer::Bindings> RPCServer::bindings()
{
    if (!mBindings)
        mBindings = std::make_shared<Bindings>();
    return mBindings;
}

void RPCServer::BindMethod(const std::string& name, MethodHandler handler)
{
    auto b = bindings();
    std::lock_guard lock(b->mutex);
    b->methods[name] = std::move(handler);
}

void RPCServer::BindNotification(const std::string& name, NotificationHandler handler)
{
    auto b = bindings();
    std::lock_guard lock(b->mutex);
    b->notifications[name] = std::move(handler);
}

void RPCServer::SetCallObserver(std::function<void(const std::string&, const Variant&)> observer)
{
    auto b = bindings();
    std::lock_guard lock(b->mutex);
    b->observer = std::move(observer);
}

void RPCServer::Serve(const qeltransport::SessionPtr& session)
{
    auto b = bindings();
    std::weak_ptr<qeltransport::Session> weak = session;
    session->SetReceiver(
        [b, weak](std::string&& text) {
            auto s = weak.lock();
            if (!s)
                return;
            json j;
            if (!parse(text, j) || !j.is_object() || !j.contains("method") || !j["method"].is_string()) {
                s->shutdown();
                return;
            }
            const std::string method = j["method"].get<std::string>();
            const Variant params = j.contains("params") ? fromJson(j["params"]) : MakeArray();
            MethodHandler m;
            NotificationHandler n;
            std::function<void(const std::string&, const Variant&)> observer;
            DefaultHandler fallback;
            {
                std::lock_guard lock(b->mutex);
                observer = b->observer;
                fallback = b->fallback;
                if (auto it = b->methods.find(method); it != b->methods.end())
                    m = it->second;
                if (auto it = b->notifications.find(method); it != b->notifications.end())
                    n = it->second;
            }
            if (observer)
                observer(method, params);
            if (!j.contains("id")) {
                if (n)
                    n(params);
                return;
            }
            Responder responder;
            responder.mTarget = std::make_shared<Responder::Target>(s, j["id"]);
            if (m)
                m(params, responder);
            else if (fallback)
                fallback(method, params, responder);
            else
                responder.Error(-32601, u"no such method: " + zereviz::utility::UTF8to16(method));
        },
        [] {});
}

} // namespace qelmarshal
