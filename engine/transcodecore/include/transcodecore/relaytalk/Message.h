// A message of the protocol: target and sender specifiers, type, body,
// serial number, answer links and custom headers, with its wire text and the
// MD5 digest line that lets a receiver reject forged or damaged messages.
#pragma once

#include <cstdint>

#include "transcodecore/relaytalk/Relaytalk.h"
#include "transcodecore/relaytalk/SoObjects.h"

namespace ZjqObjects {

class Relaytalk::Header : public SoHeap {
public:
    Header(const char* name, const char* value) : name(name), value(value) {}
    Header* next = nullptr;
    SoString name;
    SoString value;
};

class Relaytalk::Message : public SoLockable {
public:
    static constexpr uint32_t kUnset = 0xFFFFFFFFu;

    Message();
    Message(const Message& other);
    Message& operator=(const Message&) = delete;
    ~Message() override;

    // The twelve known types and the fourteen reserved header names.
    static bool isKnownType(const char* type);
    static bool isReservedHeader(const char* name);

    const SoString& target() const { return mTarget; }
    void setTarget(const char* v) { mTarget = v; }
    const SoString& sender() const { return mSender; }
    void setSender(const char* v) { mSender = v; }
    int64_t timeout() const { return mTimeout; }
    void setTimeout(int64_t v) { mTimeout = v; }
    const SoString& type() const { return mType; }
    void setType(const char* v) { mType = v; }
    const SoString& responseRequest() const { return mResponseRequest; }
    void setResponseRequest(const char* v) { mResponseRequest = v; }
    int64_t timestamp() const { return mTimestamp; }
    void setTimestamp(int64_t v) { mTimestamp = v; }
    uint32_t contentLength() const { return mContentLength; }
    uint32_t serialNumber() const { return mSerialNumber; }
    void setSerialNumber(uint32_t v) { mSerialNumber = v; }
    uint32_t received() const { return mReceived; }
    void setReceived(uint32_t v) { mReceived = v; }
    uint32_t result() const { return mResult; }
    void setResult(uint32_t v) { mResult = v; }
    uint32_t error() const { return mError; }
    void setError(uint32_t v) { mError = v; }
    const SoString& body() const { return mBody; }
    void setBody(const char* v, int32_t length = -1) { mBody.assign(v, length); }
    SoString version() const { return mVersion; }
    void setVersion(const char* v) { mVersion = v; }
    const SoString& digestStatus() const { return mDigestStatus; }
    void setDigestStatus(const char* v) { mDigestStatus = v; }
    const Header* firstHeader() const { return mHeaders; }

    void setHeader(const char* name, const char* value);
    void setHeader(const char* name, int64_t number);
    void setHeader(const char* name, uint32_t number);
    void removeHeader(const char* name);
    SoString header(const char* name) const;

    // 1 request, 2 Received, 3 Result, 4 Error, 5 Timeout, 6 Log, 7 Idle, 0 other.
    int32_t state() const;
    bool isExpired() const;
    bool isRejected() const;

    // The wire text without digest line; false when target or sender is empty.
    bool toText(SoString& out) const;
    // With the digest flag on, the "@KQ>MD5" line comes first.
    bool toWireText(SoString& out) const;
    // Reads one message from `text` at `position` (of `length` bytes) and
    // returns the position after it and the line ends that follow.
    static int32_t fromText(Message& message, const char* text, int32_t length, int32_t position = 0);
    static int32_t fromText(Message& message, const SoString& text, int32_t position = 0)
    {
        return fromText(message, text.text(), text.length(), position);
    }

private:
    void clearHeaders();

    SoString mTarget;
    SoString mSender;
    int64_t mTimeout = 0;
    SoString mType;
    SoString mResponseRequest;
    int64_t mTimestamp = 0;
    uint32_t mContentLength = 0;
    uint32_t mSerialNumber = 0;
    uint32_t mReceived = kUnset;
    uint32_t mResult = kUnset;
    uint32_t mError = kUnset;
    Header* mHeaders = nullptr;
    SoString mBody;
    SoString mVersion;
    SoString mDigestStatus;
};

} // namespace ZjqObjects

namespace RelaytalkData {

// The process-wide digest flags: incoming messages are verified
// (authentication), outgoing ones get a digest line (digest).
class MessageGlobals : public ZjqObjects::SoLockable {
public:
    MessageGlobals();
    // Made once by `init`; none before it (both flags then count as on).
    static MessageGlobals* instance();
    static void create();
    static void destroy();
    static bool authenticationOn();
    static bool digestOn();

    bool authentication() const;
    void setAuthentication(bool on);
    bool digest() const;
    void setDigest(bool on);

private:
    bool mAuthentication = true;
    bool mDigest = true;
};

// The "%X" MD5 text of key + "+" + text + "+" + key; empty without a provider.
ZjqObjects::SoString digestOf(const char* text, int32_t length);

} // namespace RelaytalkData
