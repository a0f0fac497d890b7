// The messaging endpoint's class, which also scopes the values it exchanges:
// messages with their headers and application specifiers.
#pragma once

#include "transcodecore/relaytalk/SoObjects.h"

namespace ZjqObjects {

class Relaytalk : public SoLockable {
public:
    class Header;
    class Message;
    class Specifier;

    Relaytalk() = default;
    ~Relaytalk() override = default;
};

}  // namespace ZjqObjects
