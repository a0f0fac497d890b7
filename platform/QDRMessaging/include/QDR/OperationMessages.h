// The messages that several libraries share: an operation's progress,
// description, file name and completion, the status text of the start-up
// screen, and the application's suspend and resume.
#pragma once

#include "QDR/Message.h"
#include "qelcore/String.h"

namespace QDR {

// Progress of an operation as a fraction, 0.0 to 1.0.
class UpdateOperationProgressMessage : public MessageImpl<UpdateOperationProgressMessage> {
public:
    explicit UpdateOperationProgressMessage(float progress) noexcept : mProgress(progress) {}
    float GetProgress() const noexcept { return mProgress; }

private:
    float mProgress;
};

// What the operation is doing now.
class UpdateOperationDescriptionMessage : public MessageImpl<UpdateOperationDescriptionMessage> {
public:
    explicit UpdateOperationDescriptionMessage(zereviz::UTF16String description) : mDescription(std::move(description))
    {
    }
    const zereviz::UTF16String& GetDescription() const noexcept { return mDescription; }

private:
    zereviz::UTF16String mDescription;
};

// The operation ended; its result is asked of the sender.
class OperationCompleteMessage : public MessageImpl<OperationCompleteMessage> {
public:
    OperationCompleteMessage() noexcept = default;
};

// The file the operation writes.
class SetOperationFilenameMessage : public MessageImpl<SetOperationFilenameMessage> {
public:
    explicit SetOperationFilenameMessage(zereviz::UTF16String filename) : mFilename(std::move(filename)) {}
    const zereviz::UTF16String& GetFilename() const noexcept { return mFilename; }

private:
    zereviz::UTF16String mFilename;
};

// A status line for the start-up screen (kStation_AboutDialog).
class SetStatusTextMessage : public MessageImpl<SetStatusTextMessage> {
public:
    explicit SetStatusTextMessage(zereviz::UTF16String text) : mText(std::move(text)) {}
    const zereviz::UTF16String& GetText() const noexcept { return mText; }

private:
    zereviz::UTF16String mText;
};

// On kStation_AppSuspend and kStation_AppResume.
class ApplicationSuspendedMessage : public MessageImpl<ApplicationSuspendedMessage> {
public:
    ApplicationSuspendedMessage() noexcept = default;
};

class ApplicationResumedMessage : public MessageImpl<ApplicationResumedMessage> {
public:
    ApplicationResumedMessage() noexcept = default;
};

} // namespace QDR
