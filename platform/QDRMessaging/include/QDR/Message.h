// Messages that travel on stations. Every message class carries a 32-bit
// type ID, the hash of its type name, so that a listener can tell messages
// apart without run-time type information crossing library boundaries.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <typeinfo>

#include "QDR/Memory.h"

namespace QDR {

// The 32-bit ID of a message type name. Never 0: 0 marks an ID that has not
// been computed yet.
uint32_t HashMessageTypeNameToMessageID(std::string_view typeName) noexcept;

// Messages come from the framework's small-block allocator (Allocated).
class Message : public Allocated {
public:
    virtual ~Message() = default;
    // A copy of the same class, or null when it cannot be made; the station
    // clones what it keeps or posts.
    virtual Message* Clone() const = 0;

    uint32_t GetMessageID() const noexcept { return mMessageID; }

protected:
    explicit Message(uint32_t messageID) noexcept : mMessageID(messageID) {}
    Message(const Message&) = default;
    Message& operator=(const Message&) = default;

private:
    uint32_t mMessageID;
};

// Owns a message made by Clone.
using MessagePtr = std::unique_ptr<Message>;

// The base of a concrete message class T: the ID comes from T's compiler type
// name, computed once per class, so sender and receiver agree across
// libraries; Clone copy-constructs T from the same allocator.
template <class T>
class MessageImpl : public Message {
public:
    static uint32_t MessageID() noexcept
    {
        static const uint32_t sID = HashMessageTypeNameToMessageID(typeid(T).name());
        return sID;
    }

    // True when the message is a T.
    static bool Matches(const Message& message) noexcept { return message.GetMessageID() == MessageID(); }

    Message* Clone() const override
    {
        try {
            return new T(static_cast<const T&>(*this));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }

protected:
    MessageImpl() noexcept : Message(MessageID()) {}
    MessageImpl(const MessageImpl&) = default;
    MessageImpl& operator=(const MessageImpl&) = default;
};

} // namespace QDR
