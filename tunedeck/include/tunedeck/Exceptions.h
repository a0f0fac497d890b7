// The settings library's own exceptions: refusals that the user must read,
// carrying a localiser key, a finished text or a result code. The handlers
// of the views catch them and show their texts.
#pragma once

#include <cstdint>
#include <exception>

#include "QDR/Exceptions.h"
#include "qelcore/String.h"
#include "tunedeck/TuneDeck.h"

namespace QVT {

// The post-encode host compiles classes of the same three names with
// another null-argument code. This copy sits in an inline namespace, so the
// two have different linker names and one process can load both libraries
// without either taking the other's constructor; callers still write
// QVT::QVTException.
inline namespace tunedeck_v1 {

class QVTException : public std::exception {
public:
    QVTException() = default;
    ~QVTException() override = default;
    const char* what() const noexcept override { return "class QVT::QVTException"; }
};

class QVTVRException : public QVTException {
public:
    explicit QVTVRException(uint32_t code) : code(code) {}
    ~QVTVRException() override = default;
    const char* what() const noexcept override { return "class QVT::QVTVRException"; }

    uint32_t code;
};

class QVTNullArgumentException : public QVTVRException {
public:
    QVTNullArgumentException() : QVTVRException(0xA01501F6u) {}
    ~QVTNullArgumentException() override = default;
    const char* what() const noexcept override { return "NULL Argument error"; }
};

} // namespace tunedeck_v1

// Carries a localiser key ("$$$/...=Default"); whoever catches it
// localises the key.
class QVTMsgIDException : public QVTException {
public:
    explicit QVTMsgIDException(const char* key) : mKey(key) {}
    QVTMsgIDException(const QVTMsgIDException&) = default;
    ~QVTMsgIDException() override = default;
    const char* GetMessageKey() const { return mKey; }

private:
    const char* mKey;
};

#define QVT_TUNEDECK_MSGID_EXCEPTION(Name, Key)  \
    class Name : public QVTMsgIDException {      \
    public:                                      \
        static constexpr const char* kKey = Key; \
        Name() : QVTMsgIDException(kKey) {}      \
        Name(const Name&) = default;             \
    };

QVT_TUNEDECK_MSGID_EXCEPTION(CantSaveToSelectedPreset,
                             "$$$/QVTTuneDeck/PresetCantSave=You cannot save to the current preset.")
QVT_TUNEDECK_MSGID_EXCEPTION(
    CantSaveToSystemPreset,
    "$$$/QVTTuneDeck/PresetSystemCantSave=The selected preset is a system preset. It cannot be overwritten.")
QVT_TUNEDECK_MSGID_EXCEPTION(
    CantDeleteSystemPreset,
    "$$$/QVTTuneDeck/PresetSystemCantDelete=The selected preset is a system preset. It cannot be deleted.")
QVT_TUNEDECK_MSGID_EXCEPTION(CantRemoveAllMedia, "$$$/QVTTuneDeck/MediaMissing=At least one media must be selected.")
QVT_TUNEDECK_MSGID_EXCEPTION(InvalidPresetFile,
                             "$$$/QVTTuneDeck/PresetInvalid=The selected file does not appear to be a valid preset.")
QVT_TUNEDECK_MSGID_EXCEPTION(
    TargetNameExists,
    "$$$/QVTTuneDeck/AudienceNameExists=A target with the same name exists. Please choose a different name.")
QVT_TUNEDECK_MSGID_EXCEPTION(TargetNameBlank, "$$$/QVTTuneDeck/AudienceNameBlank=Please enter a valid name.")

#undef QVT_TUNEDECK_MSGID_EXCEPTION

// Carries a finished text.
class TUNEDECK_EXPORT QVTMessageException : public QVTException {
public:
    explicit QVTMessageException(const char16_t* message) : mMessage(message ? message : u"") {}
    QVTMessageException(const QVTMessageException&) = default;
    ~QVTMessageException() override;
    const char* what() const noexcept override { return "class QVT::QVTMessageException"; }
    virtual zereviz::UTF16String GetMessage() const { return mMessage; }

private:
    zereviz::UTF16String mMessage;
};

// "You cannot add more than @0 @1." with the maximum and the target noun.
class TUNEDECK_EXPORT MaxTargetExceeded : public QVTMessageException {
public:
    MaxTargetExceeded(uint32_t maximum, zereviz::UTF16String noun)
        : QVTMessageException(nullptr), mNoun(std::move(noun)), mMaximum(maximum)
    {
    }
    MaxTargetExceeded(const MaxTargetExceeded&) = default;
    zereviz::UTF16String GetMessage() const override;
    uint32_t GetMaximum() const { return mMaximum; }

private:
    zereviz::UTF16String mSecond;
    zereviz::UTF16String mNoun;
    uint32_t mMaximum;
};

// "You must have at least one @0 selected." with the target noun.
class TUNEDECK_EXPORT AtleastOneTargetNeeded : public QVTMessageException {
public:
    explicit AtleastOneTargetNeeded(zereviz::UTF16String noun) : QVTMessageException(nullptr), mNoun(std::move(noun)) {}
    AtleastOneTargetNeeded(const AtleastOneTargetNeeded&) = default;
    zereviz::UTF16String GetMessage() const override;

private:
    zereviz::UTF16String mNoun;
};

// A user preset whose deletion was refused; the text is its name.
class TUNEDECK_EXPORT PresetDeleteError : public QDR::Exception {
public:
    explicit PresetDeleteError(zereviz::UTF16String name) : QDR::Exception(std::move(name)) {}
};

// A control of the settings dialog could not be made.
class TUNEDECK_EXPORT PopupException : public QDR::Exception {
public:
    PopupException() : QDR::Exception(u"Error in UI. Unable to create popup") {}
};

class TUNEDECK_EXPORT RadioGroupException : public QDR::Exception {
public:
    RadioGroupException() : QDR::Exception(u"Error in UI. Unable to create Radio button group") {}
};

class TUNEDECK_EXPORT SliderException : public QDR::Exception {
public:
    SliderException() : QDR::Exception(u"Error in UI. Unable to create slider") {}
};

// The user cancelled an operation; the handlers swallow it.
class OperationCancelledError : public QVTException {
public:
    const char* what() const noexcept override { return "class QVT::OperationCancelledError"; }
};

} // namespace QVT
