// The eight messages of the watch-folder library: two on the manager's
// station, six on each watch folder's own station.
#pragma once

#include <cstdint>

#include "QDR/Message.h"
#include "dropscanner/DropScannerConstants.h"
#include "qelcore/String.h"
#include "transcodecore/Preset.h"

namespace QVT::QVTDropScanner {

// A message with one index (the manager's).
template <class T>
class IndexMessage : public QDR::MessageImpl<T> {
public:
    explicit IndexMessage(uint32_t index) : mIndex(index) {}
    uint32_t GetIndex() const { return mIndex; }

private:
    uint32_t mIndex;
};

// A folder's message: its position, then a field the sender sets to 0.
template <class T>
class PositionMessage : public QDR::MessageImpl<T> {
public:
    PositionMessage(uint32_t position, uint32_t zero) : mPosition(position), mZero(zero) {}
    uint32_t GetPosition() const { return mPosition; }
    uint32_t GetZero() const { return mZero; }

private:
    uint32_t mPosition;
    uint32_t mZero;
};

template <class T, class V>
class PositionValueMessage : public PositionMessage<T> {
public:
    PositionValueMessage(uint32_t position, uint32_t zero, V value)
        : PositionMessage<T>(position, zero), mValue(std::move(value))
    {
    }
    const V& GetValue() const { return mValue; }

private:
    V mValue;
};

class QVTDROPSCANNER_EXPORT InsertDropScanner : public IndexMessage<InsertDropScanner> {
public:
    using IndexMessage::IndexMessage;
};
class QVTDROPSCANNER_EXPORT RemoveDropScanner : public IndexMessage<RemoveDropScanner> {
public:
    using IndexMessage::IndexMessage;
};

class QVTDROPSCANNER_EXPORT DropScannerStatusMessage : public QDR::MessageImpl<DropScannerStatusMessage> {
public:
    DropScannerStatusMessage(uint32_t position, int32_t status) : mPosition(position), mStatus(status) {}
    uint32_t GetPosition() const { return mPosition; }
    int32_t GetStatus() const { return mStatus; }

private:
    uint32_t mPosition;
    int32_t mStatus;
};

// The folder itself went missing, cannot be written, or is usable again.
inline constexpr int32_t kFolderUsable = 0;
inline constexpr int32_t kFolderMissing = 1;
inline constexpr int32_t kFolderNotWritable = 2;
class QVTDROPSCANNER_EXPORT DropScannerFolderMessage : public QDR::MessageImpl<DropScannerFolderMessage> {
public:
    DropScannerFolderMessage(uint32_t position, int32_t state) : mPosition(position), mState(state) {}
    uint32_t GetPosition() const { return mPosition; }
    int32_t GetState() const { return mState; }

private:
    uint32_t mPosition;
    int32_t mState;
};

class QVTDROPSCANNER_EXPORT PresetNameMessage : public PositionValueMessage<PresetNameMessage, zereviz::UTF16String> {
public:
    using PositionValueMessage::PositionValueMessage;
};
// Holds a reference to the preset; a clone adds one.
class QVTDROPSCANNER_EXPORT PresetMessage : public PositionValueMessage<PresetMessage, TranscodeCore::IPresetRef> {
public:
    using PositionValueMessage::PositionValueMessage;
};
class QVTDROPSCANNER_EXPORT FormatNameMessage : public PositionValueMessage<FormatNameMessage, zereviz::UTF16String> {
public:
    using PositionValueMessage::PositionValueMessage;
};
class QVTDROPSCANNER_EXPORT PresetListUpdateMessage : public QDR::MessageImpl<PresetListUpdateMessage> {};

// The one-byte flag is never set by the sender; it starts false and a
// clone copies it, so the receiver always reads a defined value.
class QVTDROPSCANNER_EXPORT SkyloomprojectMessage : public PositionMessage<SkyloomprojectMessage> {
public:
    SkyloomprojectMessage(uint32_t position, uint32_t zero) : PositionMessage(position, zero) {}
    bool GetFlag() const { return mFlag; }

private:
    bool mFlag = false;
};

} // namespace QVT::QVTDropScanner
