// Keys and values of the system's key store: a user root and a machine root,
// each a tree of keys named by backslash-separated paths, holding 32-bit,
// string and binary values. Every change is committed atomically to the
// store's file (see the README for its place and format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace QDR {

enum RegistryRoot : int32_t {
    kRegistryRoot_User = 0,
    kRegistryRoot_Machine = 1,
    // Class registrations (clsid\{...}\InprocServer32), see ClassStore.
    kRegistryRoot_Classes = 2,
};

// The access argument is accepted for the callers' sake; every key opened
// can be read and written.
inline constexpr int32_t kRegistryAccess_Default = 0;

// A key or value that does not exist.
inline constexpr Result kResultRegistryNotFound = int32_t(0xA00F0003);
// Create found the key already there (a success code).
inline constexpr Result kResultRegistryKeyExisted = int32_t(0x200F0001);
// The store could not be written (the old file stays whole).
inline constexpr Result kResultRegistryWriteFailed = int32_t(0xA00F0001);
// A value exists under the name but holds another type.
inline constexpr Result kResultRegistryWrongType = int32_t(0xA00F0004);
// The key is not open, or a name or path is not allowed.
inline constexpr Result kResultRegistryInvalidArgument = int32_t(0xA00F0005);
// The store's file is unreadable or damaged; it is left untouched.
inline constexpr Result kResultRegistryStoreCorrupt = int32_t(0xA00F0008);

enum class RegistryValueType : int32_t { None = 0, UInt32 = 1, String = 2, Binary = 3 };

class RegistryKey {
public:
    RegistryKey() = default;

    // kSuccess, kResultRegistryNotFound, or a negative failure.
    Result Open(int32_t root, const zereviz::UTF16String& path, int32_t access = kRegistryAccess_Default);
    // Opens a key below an open key.
    Result Open(const RegistryKey& parent, const zereviz::UTF16String& subPath,
                int32_t access = kRegistryAccess_Default);
    // Makes the key and every missing key above it: kSuccess when it was
    // made, kResultRegistryKeyExisted when it was there, negative on failure.
    Result Create(int32_t root, const zereviz::UTF16String& path, int32_t access = kRegistryAccess_Default);
    Result Create(const RegistryKey& parent, const zereviz::UTF16String& subPath,
                  int32_t access = kRegistryAccess_Default);
    void Close();
    bool IsOpen() const { return mOpen; }

    int32_t GetRoot() const { return mRoot; }
    // The key's path from its root, segments joined by '\'.
    const zereviz::UTF16String& GetPath() const { return mPath; }

    // Reads leave the out argument as it was unless they succeed.
    Result GetValue(const zereviz::UTF16String& name, uint32_t& out) const;
    Result GetValue(const zereviz::UTF16String& name, zereviz::UTF16String& out) const;
    Result GetValue(const zereviz::UTF16String& name, std::vector<uint8_t>& out) const;
    Result GetValueType(const zereviz::UTF16String& name, RegistryValueType& out) const;

    Result SetValue(const zereviz::UTF16String& name, uint32_t value);
    Result SetValue(const zereviz::UTF16String& name, const zereviz::UTF16String& value);
    Result SetValue(const zereviz::UTF16String& name, const char16_t* value)
    {
        return SetValue(name, zereviz::UTF16String(value ? value : u""));
    }
    Result SetValue(const zereviz::UTF16String& name, const void* data, size_t size);
    Result DeleteValue(const zereviz::UTF16String& name);

    // Names of the sub-keys / values, in the store's order (by name, without
    // regard to ASCII case).
    Result GetSubKeyNames(std::vector<zereviz::UTF16String>& out) const;
    Result GetValueNames(std::vector<zereviz::UTF16String>& out) const;
    // The index-th sub-key name; kResultRegistryNotFound past the end.
    Result EnumSubKey(uint32_t index, zereviz::UTF16String& out) const;

    // Deletes the named sub-key with everything below it.
    Result DeleteSubKey(const zereviz::UTF16String& subPath);
    // Deletes a key with everything below it.
    static Result DeleteKeyTree(int32_t root, const zereviz::UTF16String& path);
    // Whether the key exists.
    static bool KeyExists(int32_t root, const zereviz::UTF16String& path);

private:
    zereviz::UTF16String mPath;
    int32_t mRoot = kRegistryRoot_User;
    bool mOpen = false;
};

// Groups the writes to one root into one atomic commit: while a batch is
// open its process holds the root's writers' lock and changes stay in memory;
// the outermost batch's end commits them. Readers in the same process see the
// changes at once; other processes see them after the commit. A failed commit
// loses the whole batch and is reported by End (or logged by the destructor).
class RegistryBatch {
public:
    explicit RegistryBatch(int32_t root = kRegistryRoot_User);
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
    // kSuccess when the batch began (or when End already ran).
    Result Status() const { return mStatus; }
    // Commits now; kResultRegistryWriteFailed when the commit failed.
    Result End();

private:
    int32_t mRoot;
    Result mStatus;
    bool mOpen;
};

// Why a root's store file was refused at its last reading: the file, the
// damaged line (counted from 1; 0 when the file as a whole could not be
// taken: unreadable, too large, empty) and what is wrong with it.
struct RegistryStoreProblem {
    zereviz::UTF16String file;
    uint32_t line = 0;
    std::string reason;
    // "<file>, line <n>: <reason>" (no line part for line 0).
    std::string Describe() const;
};
// True, with the problem, when the root's file was refused; every refusal
// is also traced at error level. A sound (or missing) file gives false.
bool GetRegistryStoreProblem(int32_t root, RegistryStoreProblem& out);

// The application's base key path in the user root, ending with '\', used as
// a string prefix ("Software\QVT\").
zereviz::UTF16String GetRegistryBaseKey();
// For the host (and tests): another base path; a missing trailing '\' is
// added. An empty path restores the default.
void SetRegistryBaseKey(const zereviz::UTF16String& path);

// Joins key path segments with a single '\'.
zereviz::UTF16String JoinRegistryPath(const zereviz::UTF16String& a, const zereviz::UTF16String& b);

} // namespace QDR
