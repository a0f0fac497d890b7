/*
 * Stores a payload derived from a media file in an accelerator file and finds it again through the
 * host's suite. Both Write and Read go through KeysOfMedia, which gets the media's identifier and
 * hashes it into one key, then hashes extension, path and change time into a second. The file
 * holds a four-byte version, the second key as 37 bytes of text, then the payload. Since Read
 * computes the keys afresh, a changed media file leads to another key and its old data is not
 * used. Results are 0, −1 or a QDR error code.
 */
#include "ImportAccelerator.h"

#include <cstring>

#include "ContentHash.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "qelcore/Error.h"

namespace MpegIn {

namespace {

constexpr uint32_t kFolderChars = 2048;
constexpr size_t kIdentifierBytes = 40;

// The GUID's text and its NUL, as written and registered.
struct KeyText {
    char text[37];
    // Copies exactly 36 characters, so the GUID's text must be at least that long.
    explicit KeyText(const zereviz::utility::Guid& g)
    {
        const std::string s = g.AsStdString();
        std::memcpy(text, s.c_str(), 36);
        text[36] = '\0';
    }
};

} // namespace

// The suite is stored unchecked; Write and Read test it before use. The path is fixed here because
// it is both passed to the suite and hashed, so another spelling of it could give another key.
template <int Version>
ImportAccelerator<Version>::ImportAccelerator(const CwlMediaAcceleratorSuite3* suite, QDR::ImmutableString extension,
                                              const zereviz::UTF16String& mediaPath)
    : mSuite(suite), mExtension(std::move(extension)), mPath(mediaPath)
{
    if (QDR::PathUtils::IsNormalizedPath(mPath))
        mPath = QDR::PathUtils::Win::StripUNC(mPath);
}

// Other methods take the path through here, so an empty one is reported before it is hashed or
// handed to the suite.
template <int Version>
const zereviz::UTF16String& ImportAccelerator<Version>::GetPath() const
{
    if (mPath.empty())
        zereviz::config::ContractViolation(true, "!mPath.empty()", "ImportAccelerator", __LINE__);
    return mPath;
}

// Calls the suite without testing it, so the caller must have checked mSuite and
// GetMediaIdentifier.
template <int Version>
int32_t ImportAccelerator<Version>::KeysOfMedia(const zereviz::UTF16String& path, zereviz::utility::Guid& mediaKey,
                                                zereviz::utility::Guid& key) const
{
    char identifier[kIdentifierBytes] = {}, second[kIdentifierBytes] = {};
    if (mSuite->GetMediaIdentifier(path.c_str(), 0, identifier, second) < 0)
        return -1;
    identifier[kIdentifierBytes - 1] = '\0';
    auto parsed = zereviz::utility::Guid::Parse(std::string_view(identifier));
    if (!parsed)
        return -1;
    // mediaKey first carries the raw identifier in; ComputeKeys replaces it with its hash.
    mediaKey = *parsed;
    return ComputeKeys(mediaKey, key);
}

// mediaIdentifier is both input and output, so calling this twice on the same variable hashes the
// hash. If the change time cannot be read, neither argument is touched.
template <int Version>
int32_t ImportAccelerator<Version>::ComputeKeys(zereviz::utility::Guid& mediaIdentifier,
                                                zereviz::utility::Guid& key) const
{
    const zereviz::UTF16String& path = GetPath();
    int64_t modified = 0;
    if (const QDR::Result r = QDR::File::GetLastModificationTime(path, modified); r != QDR::kSuccess)
        return r;

    // The change time is left out of this key, so an edited media file keeps its media key and
    // only the second key differs.
    ContentHash a;
    a.Mix(&mediaIdentifier, sizeof mediaIdentifier);
    mediaIdentifier = a.ToGuid();

    // The first half of the extension's and of the path's UTF-16 bytes
    // (their character counts in bytes): stored files depend on it.
    const zereviz::UTF16String& extension = mExtension.ToUTF16String();
    ContentHash b;
    // An extension of four characters mixes four of its eight bytes. Using the full byte count
    // would change the keys, and files already stored would no longer be found.
    b.Mix(extension.data(), extension.size());
    b.Mix(path.data(), path.size());
    b.Mix(modified);
    key = b.ToGuid();
    return 0;
}

template <int Version>
int32_t ImportAccelerator<Version>::Write(const void* payload, uint32_t size) const
{
    // Every suite call needed is checked before anything is created on disk.
    if (!mSuite || !mSuite->GetAcceleratorFolder || !mSuite->GetMediaIdentifier || !mSuite->RegisterAccelerator)
        return -1;
    const zereviz::UTF16String& path = GetPath();
    // 1. The cache folder.
    char16_t folder[kFolderChars] = {};
    if (mSuite->GetAcceleratorFolder(path.c_str(), kFolderChars, folder) < 0)
        return -1;
    folder[kFolderChars - 1] = u'\0';
    // 2 and 3. The media's identifier and the keys.
    zereviz::utility::Guid mediaKey, key;
    if (const int32_t r = KeysOfMedia(path, mediaKey, key); r != 0)
        return r;
    // 4. Named after the media, made unique beside earlier ones.
    const zereviz::UTF16String name = QDR::PathUtils::IsDirectory(path)
                                          ? QDR::PathUtils::GetFullFilePart(QDR::PathUtils::RemoveTrailingSlash(path))
                                          : QDR::PathUtils::GetFilePart(path);
    const zereviz::UTF16String& extension = mExtension.ToUTF16String();
    // A folder path loses its trailing separator above, as its last name would otherwise be empty.
    const zereviz::UTF16String filePath = QDR::PathUtils::MakeUniqueFilename(
        QDR::PathUtils::AddTrailingSlash(zereviz::UTF16String(folder)) + name + u"." + extension);
    QDR::File file;
    if (const QDR::Result r = file.Create(filePath, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways, 1);
        r != QDR::kSuccess)
        return r;
    // 5.
    const uint32_t version = Version; // little-endian on every platform built for
    const KeyText keyText(key);
    // Each step runs only if the one before succeeded. Read expects this same order, and
    // kHeaderSize has to equal the 4 + 37 bytes written before the payload.
    QDR::Result r = file.Write(&version, sizeof version);
    if (r == QDR::kSuccess)
        r = file.Write(keyText.text, sizeof keyText.text);
    // With size 0 the payload pointer is not touched.
    if (r == QDR::kSuccess && size > 0)
        r = file.Write(payload, size);
    file.Close();
    if (r != QDR::kSuccess)
        return r;
    // 6.
    const KeyText mediaText(mediaKey);
    // Registered last, after the file is closed, so that a lookup cannot lead to a half-written
    // file.
    if (mSuite->RegisterAccelerator(mediaText.text, keyText.text, filePath.c_str(), extension.c_str(), path.c_str()) <
        0)
        return -1;
    return r;
}

// out is meaningful only when the result is success: it is resized before the version and key are
// checked, so a later failure leaves it changed.
template <int Version>
int32_t ImportAccelerator<Version>::Read(std::vector<uint8_t>& out) const
{
    if (!mSuite || !mSuite->GetMediaIdentifier || !mSuite->FindAccelerator)
        return -1;
    const zereviz::UTF16String& path = GetPath();
    // 1 and 2.
    zereviz::utility::Guid mediaKey, key;
    if (const int32_t r = KeysOfMedia(path, mediaKey, key); r != 0)
        return r;
    // 3.
    const KeyText mediaText(mediaKey), keyText(key);
    char16_t found[kFolderChars] = {};
    if (mSuite->FindAccelerator(kFolderChars, found, mediaText.text, keyText.text, mExtension.ToUTF16String().c_str()) <
        0)
        return -1;
    found[kFolderChars - 1] = u'\0';
    // 4.
    QDR::File file;
    if (const QDR::Result r = file.Open(zereviz::UTF16String(found), QDR::File::kAccessRead); r != QDR::kSuccess)
        return r;
    uint64_t size = 0;
    if (const QDR::Result r = file.SizeOnDisk(size); r != QDR::kSuccess)
        return r;
    // 5. A file with no payload, or one too large to be ours, is not used.
    if (size <= kHeaderSize || size - kHeaderSize > kMaxPayload)
        return -1;
    out.assign(size_t(size - kHeaderSize), 0);
    uint32_t version = 0, n = 0;
    if (const QDR::Result r = file.Read(&version, sizeof version, &n); r != QDR::kSuccess)
        return r;
    // Raising Version makes files of the older layout fail here, so they are not misread.
    if (n != sizeof version || version != uint32_t(Version))
        return -1;
    // The stored key is compared with its NUL, so a file the lookup returns for other media or an
    // older state is turned down.
    char stored[37];
    if (file.Read(stored, sizeof stored, &n) != QDR::kSuccess || n != sizeof stored ||
        std::memcmp(stored, keyText.text, sizeof stored) != 0)
        return -1;
    const QDR::Result r = file.Read(out.data(), uint32_t(out.size()), &n);
    // A read can succeed and still come up short; a partial payload is refused.
    if (r == QDR::kSuccess && n != out.size())
        return -1;
    return r;
}

// The member templates are defined in this source file, so any other version in use needs its own
// instantiation here.
template class ImportAccelerator<4>;

} // namespace MpegIn
