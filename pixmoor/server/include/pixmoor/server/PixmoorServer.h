// The render server: its start-up and shut-down, the command loop, the
// dispatcher and the command handlers with their document cache.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QDR/Exceptions.h"
#include "TollanGXL/TollanGXL.h"
#include "pixmoor/PixmoorChannel.h"
#include "pixmoor/server/GxlCalls.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"

namespace pixmoor {

// Held through a shared handle, so the image is released when the last holder lets go, even if the
// cache entry went earlier. The id is 0 until one is assigned; the server's counter starts at 1.
struct PixmoorDocument {
    TollanGXL::Ref image;
    uint32_t id = 0;
    int64_t modificationTime = 0;
};
using PixmoorDocumentHandle = std::shared_ptr<PixmoorDocument>;
using PixmoorDocumentCache = std::map<std::u16string, PixmoorDocumentHandle>;

// Everything the server keeps for its one client.
struct PixmoorServerState {
    int32_t applicationType = 5;
    // 64 bits hold any 32-bit process ID and still leave -1 free to mean that no client is known.
    int64_t clientProcessId = -1;
    PixmoorServerChannel channel;
    // Declared after the channel and so destroyed before it: the cache drops its documents while
    // the channel still exists.
    PixmoorDocumentCache cache;
    uint32_t nextDocumentId = 1;
};

// The command line's two arguments (the program name is not among them).
struct PixmoorCommandLine {
    // Same defaults as the server state, but unsigned here and signed there.
    uint32_t applicationType = 5;
    int64_t clientProcessId = -1;
};
PixmoorCommandLine ParsePixmoorCommandLine(const std::vector<std::u16string>& arguments);

// Holds bare pointers and owns no text, so the strings must outlive every copy; string literals
// do.
struct PixmoorIdentity {
    int32_t type;
    const char* name;
    const char* version;
};
PixmoorIdentity PixmoorIdentityFor(uint32_t applicationType);

int PixmoorServerMain(const std::vector<std::u16string>& arguments);
void InitializePixmoorServerHost(uint32_t applicationType);
void PixmoorServerCommandLoop(PixmoorServerState& state);
// The request comes without a length, so the caller must pass a complete one: neither this nor the
// handlers can tell from the arguments where it ends.
bool DispatchPixmoorServerCommand(PixmoorServerState& state, const unsigned char* request);
int32_t SetPixmoorLibraryPreferences(GXLDict dictionary);

// The core library's error report raises this.
class QELException : public QDR::Exception {
public:
    QELException(std::string message, int level, int package, int id, int a = 0, int b = 0, int c = 0, int d = 0);
    const char* what() const noexcept override;
    // The reference is good only while the exception lives; copy the text to keep it past the
    // catch block.
    const std::string& Message() const { return mMessage; }

private:
    std::string mMessage;
    int mLevel, mPackage, mId;
    int mExtra[4];
    // Storage inside the object, so text kept here needs no allocation and stays valid as long as
    // the exception. With its closing zero it holds at most 255 characters.
    char mText[256];
};

class QELErrorManager : public zereviz::config::ErrorManager {
public:
    int Run(const std::function<int()>& call) override;
    // The key is a view: it owns nothing and need not end in a zero, so copy it before keeping it
    // or passing it on as a C string.
    void ReportError(std::string_view key, int level, int package, int id, bool raise,
                     const zereviz::config::ReplacementValues& values) override;

private:
    // Kept in the object, so both alert flags last from one call to the next.
    bool mStandardAlert = false;
    bool mOtherAlert = false;
};

class QELLocalizer : public zereviz::config::Localizer {
public:
    zereviz::UTF16String Localize(std::string_view key) const override;
};

// ---- commands ----

// The request's path: nothing when it has no zero within its field.
bool ReadRequestPath(const unsigned char* request, std::u16string& path);
// The caller gets a share in the document, so it stays open for the whole command even if its
// cache entry is erased meanwhile.
PixmoorDocumentHandle GetOrOpenPixmoorDocument(PixmoorServerState& state, const std::u16string& path);
PixmoorDocumentHandle GetSupportedPixmoorDocument(PixmoorServerState& state, const std::u16string& path);
// This and the helpers below take bare library handles, so the caller's holder must stay alive for
// the whole call.
int64_t PixmoorLayerCount(GXLImage image);
int64_t GetNthVisibleLayerIndex(GXLImage image, int64_t n);
bool IsValidLayerIndex(GXLImage image, int64_t index);
bool LayerHasMotion(GXLLayer layer);
bool LayerIsAnimated(GXLLayer layer);
uint32_t GetCompositeAlphaKind(GXLImage image);
uint32_t MapBlendModeName(const std::string& name);
GXLRect ClippedLayerRect(GXLImage image, GXLLayer layer);

// Handlers return nothing; what they need to answer the client, the channel included, comes with
// the state.
void HandleConnect(PixmoorServerState& state, const unsigned char* request);
void HandleOpenFile(PixmoorServerState& state, const unsigned char* request);
void HandleGetLayerList(PixmoorServerState& state, const unsigned char* request);
void HandleGetFileInfo(PixmoorServerState& state, const unsigned char* request);
void HandleRenderFrame(PixmoorServerState& state, const unsigned char* request);
void HandleCloseFile(PixmoorServerState& state, const unsigned char* request);
void HandleFreeUnusedMemory(PixmoorServerState& state, const unsigned char* request);

// ---- pixel transfer ----

void CopyLayerPixels8(GXLPixels pixels, GXLImage image, const GXLRect& source, unsigned char* destination,
                      int32_t depth, int64_t rowBytes, int64_t height, bool offset, bool singleLayer,
                      uint32_t maskFlags);
// The destination is a byte pointer here too, and rowBytes counts bytes, not samples: 720 pixels
// of four 16-bit channels need at least 5760.
void CopyLayerPixels16(GXLPixels pixels, GXLImage image, const GXLRect& source, unsigned char* destination,
                       int32_t depth, int64_t rowBytes, int64_t height, bool offset, bool singleLayer,
                       uint32_t maskFlags);

// Doesn't own its pixels. Collect the masks, apply them row by row, and only then free the buffer
// that the collecting call returned; destroying the list frees nothing.
struct PixmoorAlphaMask {
    unsigned char* pixels = nullptr;
    uint32_t rowBytes = 0;
    int64_t index = 0;
    bool inverted = false;
};
// The mask buffer (GXLFree it) or nullptr with an empty list.
void* CollectAlphaMasks8(GXLImage image, std::vector<PixmoorAlphaMask>& masks, const GXLRect& rect,
                         int32_t sourceDepth);
// Pair this with the 16-bit apply: the mask entry doesn't record its sample width, so mixing the
// two would misread the pixels.
void* CollectAlphaMasks16(GXLImage image, std::vector<PixmoorAlphaMask>& masks, const GXLRect& rect,
                          int32_t sourceDepth);
// Works on one row in place, with y choosing the matching mask row, so call it once for each row.
void ApplyAlphaMasks8(uint8_t* row, int64_t y, int64_t count, const std::vector<PixmoorAlphaMask>& masks,
                      uint32_t flags);
void ApplyAlphaMasks16(uint16_t* row, int64_t y, int64_t count, const std::vector<PixmoorAlphaMask>& masks,
                       uint32_t flags);
bool AlphaChannelIndicates(GXLAlphaChannel channel, const char* value);

// Changes a layer's attributes for a time and puts them back. It can't be copied, as two objects
// would then both restore the same layer.
class PixmoorLayerAttributeOverride {
public:
    PixmoorLayerAttributeOverride() = default;
    // Destructors are noexcept by default, so an exception from a failed library call must not
    // leave this one, or the program ends.
    ~PixmoorLayerAttributeOverride();
    PixmoorLayerAttributeOverride(const PixmoorLayerAttributeOverride&) = delete;
    PixmoorLayerAttributeOverride& operator=(const PixmoorLayerAttributeOverride&) = delete;

    void Start(GXLLayer layer, bool apply);
    void Restore();

private:
    void Apply(bool keepEffects, bool keepVectorMask, bool keepOpacity);
    void Clear();

    bool mActive = false;
    // These holders are released only after the destructor's body has run, so a restore made there
    // can still use them.
    TollanGXL::Ref mLayer, mAttributes, mSettings, mEffects, mBlendOptions, mVectorMask, mChannelRestrictions,
        mBlendRange;
    // Opacities are in percent, matching the unit below: 100 is fully opaque, not 1.0 or 255.
    double mOpacity = 100, mFillOpacity = 100;
    std::string mOpacityUnit = "percentUnit";
    // They tell a stored opacity from the default of 100, which the number alone can't.
    bool mHadOpacity = false, mHadFillOpacity = false;
    // One flag for each kind of change, so that a restore can undo just what was done, even after
    // a start that stopped halfway.
    bool mEffectsReplaced = false, mBlendChanged = false, mRestrictionsRemoved = false, mRangeRemoved = false,
         mVectorMaskDisabled = false, mWrittenBack = false;
};

} // namespace pixmoor
