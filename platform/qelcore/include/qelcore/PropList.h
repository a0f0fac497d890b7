// The property list: a tree of sections holding typed values under UTF-8
// keys, stored as XML. The application's preferences file is one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"

namespace zereviz::proplist {

class PropList;

// The kinds of value a list keeps apart. "Long" is its own kind beside the
// 32-bit integer even where both hold the same number.
enum class ValueKind { Bool, Int, Long, UInt16, Double, String, Section };

class PropList {
public:
    PropList();
    ~PropList();
    PropList(const PropList& other);
    PropList& operator=(const PropList& other);
    PropList(PropList&&) noexcept;
    PropList& operator=(PropList&&) noexcept;

    // The section under key, or nullptr when there is none (or the key holds
    // a value of another kind).
    PropList* FindSubList(std::string_view key);
    const PropList* FindSubList(std::string_view key) const;
    // The section under key, made when missing; nullptr when the key holds a
    // value of another kind (that value is kept).
    PropList* CreateSubList(std::string_view key);

    // Typed reads: true and the value when the key holds a value of that
    // kind; false with `value` untouched otherwise.
    bool GetValue(std::string_view key, bool& value) const;
    bool GetValue(std::string_view key, int32_t& value) const;
    bool GetValue(std::string_view key, long& value) const;
    bool GetValue(std::string_view key, uint16_t& value) const;
    bool GetValue(std::string_view key, double& value) const;
    bool GetValue(std::string_view key, UTF16String& value) const;

    // Typed writes replace whatever the key held, of any kind.
    void SetValue(std::string_view key, bool value);
    void SetValue(std::string_view key, int32_t value);
    void SetValue(std::string_view key, long value);
    void SetValue(std::string_view key, uint16_t value);
    void SetValue(std::string_view key, double value);
    void SetValue(std::string_view key, const UTF16String& value);
    void SetValue(std::string_view key, const char16_t* value) { SetValue(key, UTF16String(value)); }
    // A narrow text would silently turn into a bool.
    void SetValue(std::string_view key, const char* value) = delete;

    // Named forms of the same, for call sites that read better with them.
    bool GetBool(std::string_view key, bool& v) const { return GetValue(key, v); }
    bool GetInt(std::string_view key, int32_t& v) const { return GetValue(key, v); }
    bool GetLong(std::string_view key, long& v) const { return GetValue(key, v); }
    bool GetUInt16(std::string_view key, uint16_t& v) const { return GetValue(key, v); }
    bool GetDouble(std::string_view key, double& v) const { return GetValue(key, v); }
    bool GetString(std::string_view key, UTF16String& v) const { return GetValue(key, v); }
    void SetBool(std::string_view key, bool v) { SetValue(key, v); }
    void SetInt(std::string_view key, int32_t v) { SetValue(key, v); }
    void SetLong(std::string_view key, long v) { SetValue(key, v); }
    void SetUInt16(std::string_view key, uint16_t v) { SetValue(key, v); }
    void SetDouble(std::string_view key, double v) { SetValue(key, v); }
    void SetString(std::string_view key, const UTF16String& v) { SetValue(key, v); }

    bool Contains(std::string_view key) const;
    // The kind of the value under key; false when there is none.
    bool GetKind(std::string_view key, ValueKind& kind) const;
    bool Remove(std::string_view key);
    void RemoveAll();
    bool IsEmpty() const;
    size_t Count() const;
    // Keys in the order they were first written.
    std::vector<std::string> Keys() const;

    friend bool operator==(const PropList& a, const PropList& b);

private:
    struct Entry;
    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    Entry& Slot(std::string_view key);

    std::vector<Entry> mEntries;
    friend struct PropListCodec;
};

// The content of a property-list file is not a property list.
class PropListFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace utils {

// Fills `list` from a file written by SavePropList. With `merge` false the
// list is replaced; with true the file's values are written over what the
// list holds. A missing, unreadable or malformed file throws
// (file_exception for file errors, PropListFormatError for bad content),
// and then `list` is left as it was.
void LoadPropList(const UTF16String& path, PropList& list, bool merge = false);
void LoadPropList(const filesupport::File& file, PropList& list, bool merge = false);
inline void LoadPropList(const char16_t* path, PropList& list, bool merge = false)
{
    LoadPropList(UTF16String(path), list, merge);
}
// Saves through SafeSave: on failure the former file stays whole and
// file_exception is thrown.
void SavePropList(const filesupport::File& file, const PropList& list);
void SavePropList(const UTF16String& path, const PropList& list);
inline void SavePropList(const char16_t* path, const PropList& list) { SavePropList(UTF16String(path), list); }

// The XML text itself, for tests and in-memory use.
std::string PropListToXML(const PropList& list);
void PropListFromXML(std::string_view xml, PropList& list);

} // namespace utils

} // namespace zereviz::proplist
