#include "transcodecore/relaytalk/Message.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Win32/Crypto.h"
#include "transcodecore/relaytalk/Identity.h"

namespace ZjqObjects {

namespace {
const char* const kKnownTypes[] = {"Quillscript", "Debug",   "Receive", "Received", "Result",    "Error",
                                   "Idle",        "Timeout", "Log",     "Ignore",   "Processed", "Launched"};
const char* const kReservedHeaders[] = {"Sender",           "Sender-ID", "Target",         "Timeout",       "Type",
                                        "Response-Request", "Timestamp", "Content-Length", "Serial-Number", "Received",
                                        "Result",           "Error",     "Error-Code",     "@KQ>Version"};

void addLine(SoString& out, const char* name, const char* value)
{
    out.append(name);
    out.append(':');
    out.append(value);
    out.append('\n');
}

void addLine(SoString& out, const char* name, uint32_t value)
{
    out.append(name);
    out.append(':');
    out.appendNumber(value);
    out.append('\n');
}

// Leading blanks skipped, digits up to the first other byte, modulo 2^32.
uint32_t readNumber(const char* p, int32_t n)
{
    int32_t i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t'))
        ++i;
    uint32_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; ++i)
        v = v * 10u + uint32_t(p[i] - '0');
    return v;
}

bool versionIsPlain(const SoString& version) { return version.isEmpty() || version == "1.0" || version == "2.0"; }
} // namespace

Relaytalk::Message::Message() : mType("Quillscript"), mVersion("2.05") { mTimestamp = RelaytalkUtils::nowSeconds(); }

// NOLINTNEXTLINE(bugprone-copy-constructor-init): a copy has a lock of its own
Relaytalk::Message::Message(const Message& other)
    : SoLockable(), mTarget(other.mTarget), mSender(other.mSender), mTimeout(other.mTimeout),
      mType(other.mType.isEmpty() ? SoString("Quillscript") : other.mType), mResponseRequest(other.mResponseRequest),
      mTimestamp(other.mTimestamp), mContentLength(other.mContentLength), mSerialNumber(other.mSerialNumber),
      mReceived(other.mReceived), mResult(other.mResult), mError(other.mError), mBody(other.mBody),
      mVersion(other.mVersion), mDigestStatus(other.mDigestStatus)
{
    ObjectLock guard(other);
    // Re-added one by one, so the copy's list runs the other way.
    for (const Header* h = other.mHeaders; h; h = h->next)
        setHeader(h->name.text(), h->value.text());
}

Relaytalk::Message::~Message() { clearHeaders(); }

void Relaytalk::Message::clearHeaders()
{
    while (mHeaders) {
        Header* next = mHeaders->next;
        delete mHeaders;
        mHeaders = next;
    }
}

bool Relaytalk::Message::isKnownType(const char* type)
{
    if (!type)
        return false;
    for (const char* t : kKnownTypes)
        if (std::strcmp(t, type) == 0)
            return true;
    return false;
}

bool Relaytalk::Message::isReservedHeader(const char* name)
{
    if (!name)
        return false;
    for (const char* h : kReservedHeaders)
        if (std::strcmp(h, name) == 0)
            return true;
    return false;
}

void Relaytalk::Message::setHeader(const char* name, const char* value)
{
    if (!name || !*name)
        return;
    ObjectLock guard(this);
    for (Header* h = mHeaders; h; h = h->next) {
        if (h->name == name) {
            h->value = value;
            return;
        }
    }
    auto* h = new Header(name, value);
    h->next = mHeaders;
    mHeaders = h;
}

void Relaytalk::Message::setHeader(const char* name, int64_t number)
{
    char b[32];
    std::snprintf(b, sizeof b, "%ld", long(number));
    setHeader(name, b);
}

void Relaytalk::Message::setHeader(const char* name, uint32_t number)
{
    char b[32];
    std::snprintf(b, sizeof b, "%lu", static_cast<unsigned long>(number));
    setHeader(name, b);
}

void Relaytalk::Message::removeHeader(const char* name)
{
    if (!name)
        return;
    ObjectLock guard(this);
    for (Header** link = &mHeaders; *link; link = &(*link)->next) {
        if ((*link)->name == name) {
            Header* gone = *link;
            *link = gone->next;
            delete gone;
            return;
        }
    }
}

SoString Relaytalk::Message::header(const char* name) const
{
    ObjectLock guard(this);
    for (const Header* h = mHeaders; h; h = h->next)
        if (h->name == name)
            return h->value;
    return SoString();
}

int32_t Relaytalk::Message::state() const
{
    if (mType == "Quillscript" || mType == "Debug") {
        if (mReceived != kUnset)
            return 2;
        if (mResult != kUnset)
            return 3;
        if (mError != kUnset)
            return 4;
        return 1;
    }
    if (mType == "Received")
        return 2;
    if (mType == "Result")
        return 3;
    if (mType == "Error")
        return 4;
    if (mType == "Timeout")
        return 5;
    if (mType == "Log")
        return 6;
    if (mType == "Idle")
        return 7;
    return 0;
}

bool Relaytalk::Message::isExpired() const
{
    if (mTimeout > 0 && mTimestamp > 0)
        return RelaytalkUtils::nowSeconds() >= mTimestamp + mTimeout;
    if (mTimeout != 0)
        return false;
    return mType == "Ignore";
}

bool Relaytalk::Message::isRejected() const { return mDigestStatus == "REJECTED" || mDigestStatus == "NODIGEST"; }

bool Relaytalk::Message::toText(SoString& out) const
{
    ObjectLock guard(this);
    out.assign("");
    addLine(out, "@KQ>Version", mVersion.text());
    addLine(out, "Target", mTarget.text());
    if (mTarget.isEmpty())
        return false;
    out.append("Sender:");
    if (mSender.isEmpty())
        return false;
    out.append(mSender);
    out.append('\n');
    addLine(out, "Sender-ID", RelaytalkUtils::senderId().text());
    if (mTimeout != 0)
        addLine(out, "Timeout", uint32_t(uint64_t(mTimeout) & 0xFFFFFFFFu));
    if (!mType.isEmpty())
        addLine(out, "Type", mType.text());
    if (!mResponseRequest.isEmpty())
        addLine(out, "Response-Request", mResponseRequest.text());
    bool prefix = !versionIsPlain(mVersion);
    for (const Header* h = mHeaders; h; h = h->next) {
        if (prefix && isReservedHeader(h->name.text()))
            out.append("@HDR>");
        addLine(out, h->name.text(), h->value.text());
    }
    out.append("Timestamp: ");
    out.appendNumber(uint32_t(uint64_t(RelaytalkUtils::nowSeconds()) & 0xFFFFFFFFu));
    out.append('\n');
    addLine(out, "Serial-Number", mSerialNumber);
    if (mReceived != kUnset)
        addLine(out, "Received", mReceived);
    if (mResult != kUnset)
        addLine(out, "Result", mResult);
    if (mError != kUnset)
        addLine(out, "Error", mError);
    addLine(out, "Content-Length", uint32_t(mBody.length()));
    out.append('\n');
    out.append(mBody);
    return true;
}

bool Relaytalk::Message::toWireText(SoString& out) const
{
    SoString text;
    if (!toText(text)) {
        out = text;
        return false;
    }
    if (!RelaytalkData::MessageGlobals::digestOn()) {
        out = text;
        return true;
    }
    out.assign("@KQ>MD5:");
    out.append(RelaytalkData::digestOf(text.text(), text.length()));
    out.append('\n');
    out.append(text);
    return true;
}

int32_t Relaytalk::Message::fromText(Message& m, const char* text, int32_t length, int32_t position)
{
    if (!text || length < 0)
        length = 0;
    if (position < 0)
        position = 0;
    if (position > length)
        position = length;
    ObjectLock guard(m);
    m.mVersion = "1.0";
    if (!m.mTarget.isEmpty()) {
        m.clearHeaders();
        m.mTimeout = 0;
        m.mContentLength = 0;
        m.mSerialNumber = 0;
        m.mReceived = m.mResult = m.mError = kUnset;
        m.mTarget = "";
        m.mSender = "";
        m.mType = "";
        m.mResponseRequest = "";
        m.mBody = "";
    }
    m.mDigestStatus = "NODIGEST";
    bool strip = true;
    SoString setAside;
    SoString expected;
    bool haveExpected = false;
    int32_t digestStart = position;

    int32_t pos = position;
    bool bodyFollows = false;
    while (pos < length) {
        if (text[pos] == '\n') {
            ++pos;
            bodyFollows = true;
            break;
        }
        const void* colon = std::memchr(text + pos, ':', size_t(length - pos));
        if (!colon) {
            // A header line that runs past the end: the text ends here.
            pos = length;
            break;
        }
        int32_t nameEnd = int32_t(static_cast<const char*>(colon) - text);
        int32_t valueStart = nameEnd + 1;
        const void* nl = std::memchr(text + valueStart, '\n', size_t(length - valueStart));
        int32_t valueEnd = nl ? int32_t(static_cast<const char*>(nl) - text) : length;
        SoString name(text + pos, nameEnd - pos);
        const char* value = text + valueStart;
        int32_t valueLength = valueEnd - valueStart;
        pos = nl ? valueEnd + 1 : length;

        if (name == "Version") {
            m.mVersion = "@KQ>";
            m.mVersion.append(value, valueLength);
        } else if (name == "@KQ>Version") {
            m.mVersion.assign(value, valueLength);
            if (versionIsPlain(m.mVersion))
                strip = false;
        } else if (name == "Sender") {
            m.mSender.assign(value, valueLength);
        } else if (name == "Target") {
            m.mTarget.assign(value, valueLength);
        } else if (name == "Type") {
            m.mType.assign(value, valueLength);
        } else if (name == "Response-Request") {
            m.mResponseRequest.assign(value, valueLength);
        } else if (name == "Timeout") {
            m.mTimeout = readNumber(value, valueLength);
        } else if (name == "Timestamp") {
            m.mTimestamp = readNumber(value, valueLength);
        } else if (name == "Content-Length") {
            m.mContentLength = readNumber(value, valueLength);
        } else if (name == "Serial-Number") {
            m.mSerialNumber = readNumber(value, valueLength);
        } else if (name == "Received") {
            m.mReceived = readNumber(value, valueLength);
        } else if (name == "Result") {
            m.mResult = readNumber(value, valueLength);
        } else if (name == "Error") {
            m.mError = readNumber(value, valueLength);
        } else if (name == "@KQ>Digest") {
            setAside.assign(value, valueLength);
            digestStart = pos;
        } else if (name == "@KQ>MD5") {
            if (setAside.isEmpty()) {
                expected.assign(value, valueLength);
                haveExpected = true;
                digestStart = pos;
            }
        } else {
            const char* n = name.text();
            if (strip && std::strncmp(n, "@HDR>", 5) == 0)
                n += 5;
            SoString v(value, valueLength);
            m.setHeader(n, v.text());
        }
    }

    int32_t bodyEnd = pos;
    if (bodyFollows) {
        int64_t want = int64_t(pos) + int64_t(m.mContentLength);
        bodyEnd = want > length ? length : int32_t(want);
        m.mBody.assign(text + pos, bodyEnd - pos);
    }

    if (RelaytalkData::MessageGlobals::authenticationOn() && haveExpected && !expected.isEmpty()) {
        SoString computed = RelaytalkData::digestOf(text + digestStart, bodyEnd - digestStart);
        m.mDigestStatus = (computed == expected) ? "" : "REJECTED";
    }

    pos = bodyEnd;
    while (pos < length && text[pos] == '\n')
        ++pos;

    if (m.mTimeout > 0 && m.mTimestamp == 0)
        m.mTimestamp = RelaytalkUtils::nowSeconds();

    if (m.mType != "debug") {
        struct Fold {
            uint32_t* field;
            const char* word;
        } folds[] = {{&m.mReceived, "Received"}, {&m.mResult, "Result"}, {&m.mError, "Error"}};
        for (const auto& f : folds) {
            if (*f.field == kUnset)
                continue;
            m.mSerialNumber = *f.field;
            *f.field = kUnset;
            if (m.mType != f.word) {
                SoString type(f.word);
                if (!isKnownType(m.mType.text()))
                    type.append(m.mType);
                m.mType = type;
            }
        }
    }
    return pos;
}

} // namespace ZjqObjects

namespace RelaytalkData {

using ZjqObjects::ObjectLock;
using ZjqObjects::SoString;

namespace {
std::atomic<MessageGlobals*> gGlobals{nullptr};
}

MessageGlobals::MessageGlobals() = default;

MessageGlobals* MessageGlobals::instance() { return gGlobals.load(); }

void MessageGlobals::create()
{
    if (!gGlobals.load())
        gGlobals.store(new MessageGlobals);
}

void MessageGlobals::destroy() { delete gGlobals.exchange(nullptr); }

bool MessageGlobals::authenticationOn()
{
    MessageGlobals* g = instance();
    return !g || g->authentication();
}

bool MessageGlobals::digestOn()
{
    MessageGlobals* g = instance();
    return !g || g->digest();
}

bool MessageGlobals::authentication() const
{
    ObjectLock guard(this);
    return mAuthentication;
}

void MessageGlobals::setAuthentication(bool on)
{
    ObjectLock guard(this);
    mAuthentication = on;
}

bool MessageGlobals::digest() const
{
    ObjectLock guard(this);
    return mDigest;
}

void MessageGlobals::setDigest(bool on)
{
    ObjectLock guard(this);
    mDigest = on;
}

SoString digestOf(const char* text, int32_t length)
{
    SoString key = RelaytalkUtils::hashKey();
    SoString input(key);
    input.append('+');
    input.append(text, length < 0 ? 0 : length);
    input.append('+');
    input.append(key);
    uint8_t d[16];
    if (!RelaytalkUtils::cryptoProvider() || !Win32::Md5Digest(input.text(), size_t(input.length()), d))
        return SoString();
    SoString out;
    char b[4];
    for (uint8_t v : d) {
        int n = std::snprintf(b, sizeof b, "%X", unsigned(v));
        out.append(b, n);
    }
    return out;
}

} // namespace RelaytalkData
