// Mailslot streams: a stream owns the mailslot of one name, tells whether
// messages wait in it, reads them one by one into its received text, and
// writes text into the mailslot of any other name of this user.
#pragma once

#include "transcodecore/relaytalk/SoObjects.h"

namespace ZjqObjects {

class BaseInterAppStream : public SoLockable {
public:
    BaseInterAppStream(const char* name, bool alternatePrefix);
    ~BaseInterAppStream() override;

    virtual bool isEmpty();
    virtual SoString takeText();
    virtual bool isOpen() = 0;
    virtual bool send(const char* target, const SoString& text) = 0;
    virtual bool readOne() = 0;
    virtual bool hasPending() = 0;
    virtual bool canCreate(const char* name, bool alternatePrefix) = 0;

    const SoString& name() const { return mName; }
    const SoString& prefix() const { return mPrefix; }
    bool alternatePrefix() const { return mAlternatePrefix; }

protected:
    SoString mReceived;
    SoString mName;
    SoString mPrefix;
    bool mAlternatePrefix;
};

class WinInterAppStream : public BaseInterAppStream {
public:
    WinInterAppStream(const char* name, bool alternatePrefix);
    ~WinInterAppStream() override;

    bool isOpen() override;
    bool send(const char* target, const SoString& text) override;
    bool readOne() override;
    bool hasPending() override;
    bool canCreate(const char* name, bool alternatePrefix) override;

private:
    int mHandle;
};

class InterAppStream : public WinInterAppStream {
public:
    using WinInterAppStream::WinInterAppStream;
};

// The stream factory: the name, else (without an instance) the name with
// the instances 1 to 8; none when nothing opens.
InterAppStream* openStream(const char* name);
// The process stream, made on first use as "interappstream-1.0".
InterAppStream* processStream();
// Replaces the process stream with one for the own specifier tagged "ping".
void openProcessStream(const char* ownSpecifier);
void closeProcessStream();

} // namespace ZjqObjects
