// The render server's wire: the names of the four objects of a client
// process, the commands, and the request and reply layouts. Integers are
// little-endian; offsets are fixed, so both sides read the blocks byte by
// byte through these constants.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace pixmoor {

inline constexpr const char* kRequestEventPrefix = "256A3A1E-88B3-4dd7-9179-2CF89FEC11B2";
inline constexpr const char* kReplyEventPrefix = "0985D5FA-198D-45be-995C-3C963A17F1FD";
inline constexpr const char* kRequestMappingPrefix = "31F2B1B3-3C1B-44b1-8CB3-7E4DD97B3961";
inline constexpr const char* kReplyMappingPrefix = "BDB0D4D2-DF41-43d1-A240-4F8E70BB6126";

// Prefix, application type and client process ID, without separators.
inline std::string PixmoorObjectName(const char* prefix, int32_t applicationType, uint32_t clientProcessId)
{
    return std::string(prefix) + std::to_string(applicationType) + std::to_string(clientProcessId);
}

enum PixmoorServerCommand : uint64_t {
    kPixmoorConnect = 1,
    kPixmoorOpenFile = 2,
    kPixmoorGetLayerList = 3,
    kPixmoorGetFileInfo = 4,
    kPixmoorRenderFrame = 5,
    kPixmoorCloseFile = 6,
    kPixmoorFreeUnusedMemory = 7,
    kPixmoorQuit = 8,
};

// Request block.
inline constexpr uint32_t kRequestSize = 65984;
inline constexpr uint32_t kRequestCommand = 0;
inline constexpr uint32_t kRequestPath = 8;
inline constexpr uint32_t kRequestPathUnits = 32768;
inline constexpr uint32_t kMaxPathUnits = 32767;
inline constexpr uint32_t kMaxLayerIds = 100;
// GetLayerList
inline constexpr uint32_t kListThumbWidth = 65544;
inline constexpr uint32_t kListThumbHeight = 65548;
inline constexpr uint32_t kListPixelFormat = 65552;
// GetFileInfo
inline constexpr uint32_t kInfoEntryIndex = 65544;
inline constexpr uint32_t kInfoIdCount = 65548;
inline constexpr uint32_t kInfoIds = 65552;
inline constexpr uint32_t kInfoMerged = 65952;
inline constexpr uint32_t kInfoLayerSize = 65956;
inline constexpr uint32_t kInfoLayerCount = 65960;
// RenderFrame
inline constexpr uint32_t kFrameFileRef = 65544;
inline constexpr uint32_t kFrameIdCount = 65552;
inline constexpr uint32_t kFrameIds = 65556;
inline constexpr uint32_t kFrameLayerSize = 65956;
inline constexpr uint32_t kFrameMerged = 65960;
inline constexpr uint32_t kFrameSeparate = 65964;
inline constexpr uint32_t kFrameRowBytes = 65968;
inline constexpr uint32_t kFramePixelFormat = 65972;
inline constexpr uint32_t kFrameMaskFlags = 65976;
inline constexpr uint32_t kFrameIndex = 65980;

inline constexpr uint32_t kFormatBgra8 = 0x61726762;  // "bgra"
inline constexpr uint32_t kFormatBgra16 = 0x61726742; // "Bgra"

// Reply mapping.
inline constexpr uint64_t kReplyHeaderSize = 53616;
inline constexpr uint64_t kDefaultPayload = 33554432;  // 32 MiB
inline constexpr uint64_t kMaximumPayload = 134217728; // 128 MiB
inline constexpr uint64_t kReplyMapLimit = 2147537265; // 2 GiB + 53,617
inline constexpr uint32_t kReplyGrowthFailed = 0xA00F0006;
inline constexpr uint32_t kReplyStatus = 0;
// OpenFile
inline constexpr uint32_t kReplyDocumentId = 8;
// GetLayerList
inline constexpr uint32_t kListCount = 8;
inline constexpr uint32_t kListIds = 12;
inline constexpr uint32_t kListNames = 412;
inline constexpr uint32_t kListNameUnits = 256;
inline constexpr uint32_t kListVisible = 51612;
inline constexpr uint32_t kListThumbWidths = 52012;
inline constexpr uint32_t kListThumbHeights = 52412;
inline constexpr uint32_t kListOpacity = 52812;
inline constexpr uint32_t kListBlendMode = 53212;
inline constexpr uint32_t kListThumbnails = 53612;
// GetFileInfo
inline constexpr uint32_t kInfoCount = 8;
inline constexpr uint32_t kInfoLeft = 12;
inline constexpr uint32_t kInfoTop = 16;
inline constexpr uint32_t kInfoRight = 20;
inline constexpr uint32_t kInfoBottom = 24;
inline constexpr uint32_t kInfoHasNext = 28;
inline constexpr uint32_t kInfoAspectNum = 32;
inline constexpr uint32_t kInfoAspectDen = 36;
inline constexpr uint32_t kInfoAlphaKind = 40;
inline constexpr uint32_t kInfoDepth = 44;
inline constexpr uint32_t kInfoName = 48;
inline constexpr uint32_t kInfoNameUnits = 256;
inline constexpr uint32_t kInfoFrameCount = 560;
inline constexpr uint32_t kInfoTimeScale = 564;
inline constexpr uint32_t kInfoFrameDuration = 568;
// RenderFrame
inline constexpr uint32_t kFramePixels = 12;

inline constexpr int64_t kStatusOk = 0;
inline constexpr int64_t kStatusUnusable = -1;
inline constexpr int64_t kStatusOutOfMemory = -3;
inline constexpr int64_t kStatusFailed = -4;

// The ordinary form of a long path ("\\?\C:\..." or "\\?\UNC\..."): the
// document cache's key, so both forms of one file meet. Paths of this
// platform never take the long form; every other path is kept.
inline std::u16string DenormalizeLongPath(const std::u16string& path)
{
    if (path.rfind(u"\\\\?\\", 0) != 0)
        return path;
    if (path.size() >= 7 && path[5] == u':' && path[6] == u'\\')
        return path.substr(4);
    if (path.rfind(u"\\\\?\\UNC\\", 0) == 0)
        return u"\\\\" + path.substr(8);
    return path;
}

template <class T>
inline T ReadField(const void* block, uint64_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(block) + offset, sizeof v);
    return v;
}

template <class T>
inline void WriteField(void* block, uint64_t offset, T v)
{
    std::memcpy(static_cast<unsigned char*>(block) + offset, &v, sizeof v);
}

// The status as two 32-bit words: low word, then 0 for success or -1.
inline void WriteStatus(void* reply, int32_t status)
{
    WriteField<int32_t>(reply, 0, status);
    WriteField<int32_t>(reply, 4, status == 0 ? 0 : -1);
}

} // namespace pixmoor
