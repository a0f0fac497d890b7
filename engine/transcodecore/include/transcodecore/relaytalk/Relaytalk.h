// The messaging endpoint's class, which also scopes the values it exchanges:
// messages with their headers, application specifiers and message handlers.
#pragma once

#include "transcodecore/relaytalk/SoObjects.h"

namespace RelaytalkData {
class PrivateData;
}

namespace ZjqObjects {

class Relaytalk : public SoLockable {
public:
    class Header;
    class Message;
    class Specifier;
    class MsgHandler;

    Relaytalk() = default;
    // Takes the private data (its handlers, queues and stream).
    explicit Relaytalk(RelaytalkData::PrivateData* data) : mData(data) {}
    Relaytalk(const Relaytalk&) = delete;
    Relaytalk& operator=(const Relaytalk&) = delete;
    ~Relaytalk() override;

    RelaytalkData::PrivateData* privateData() const { return mData; }
    // The specifier it receives under (its stream's name), or empty.
    SoString name() const;

private:
    RelaytalkData::PrivateData* mData = nullptr;
};

}  // namespace ZjqObjects
