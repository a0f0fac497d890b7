// Typed values, serialisable objects and the data writer and reader through
// which objects store themselves under string keys. The XML files that hold
// the result are made by the file writer and reader of BE/XMLFile.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "BE/Catalogue.h"
#include "Kvx/ValueTypes.h"
#include "QDR/Exceptions.h"
#include "QDR/ImmutableString.h"
#include "QDR/InterfaceRef.h"
#include "qelmediatypes/PixelAspectRatio.h"

namespace BE {

using Key = QDR::ImmutableString;

// Separates the parts of composite values (points, rectangles, ratios).
inline constexpr char16_t kDataDelimiter[] = u":";

// A key with a number: the key, '.', the decimal index ("Item.Path.3").
Key CreateKeyWithIndex(const Key& key, uint32_t index);

namespace Conversion {
enum class Result { kSuccess, kFailure };
template <class T>
Result FromString(std::u16string_view text, T& out)
{
    return Kvx::ValueTraits<T>::FromText(text, out) ? Result::kSuccess : Result::kFailure;
}
template <class T>
zereviz::UTF16String ToString(const T& value)
{
    return Kvx::ValueTraits<T>::ToText(value);
}
} // namespace Conversion

template <class T>
struct SerializeableTypeInfo;
#define BE_TYPE_INFO(T, name)                           \
    template <>                                         \
    struct SerializeableTypeInfo<T> {                   \
        static constexpr const char* TypeString = name; \
    }
BE_TYPE_INFO(bool, "bool");
BE_TYPE_INFO(int16_t, "short");
BE_TYPE_INFO(uint16_t, "unsigned short");
BE_TYPE_INFO(int32_t, "int");
BE_TYPE_INFO(uint32_t, "unsigned int");
BE_TYPE_INFO(int64_t, "int64");
BE_TYPE_INFO(uint64_t, "unsigned int64");
BE_TYPE_INFO(float, "float");
BE_TYPE_INFO(double, "double");
BE_TYPE_INFO(zereviz::UTF16String, "string");
BE_TYPE_INFO(zereviz::utility::Guid, "guid");
#undef BE_TYPE_INFO
template <Kvx::PointLike P>
struct SerializeableTypeInfo<P> {
    static constexpr const char* TypeString = "point";
};

// A value with its type code. Reading into a value checks the stored type
// code first: another code raises exSerializeableTypeMismatch.
class SerializeableValueBase {
public:
    virtual ~SerializeableValueBase() = default;
    virtual Kvx::ValueTypeCode GetTypeCode() const = 0;
    virtual const char* GetTypeString() const = 0;
    virtual zereviz::UTF16String ToString() const = 0;
    // Sets the value from text; on failure the value is unchanged.
    virtual Conversion::Result FromString(std::u16string_view text) = 0;
};

template <class T>
class SerializeableValue : public SerializeableValueBase {
public:
    SerializeableValue() : mValue() {}
    SerializeableValue(const T& value) : mValue(value) {}

    Kvx::ValueTypeCode GetTypeCode() const override { return Kvx::ValueTraits<T>::kCode; }
    const char* GetTypeString() const override { return SerializeableTypeInfo<T>::TypeString; }
    zereviz::UTF16String ToString() const override { return Conversion::ToString(mValue); }
    Conversion::Result FromString(std::u16string_view text) override { return Conversion::FromString(text, mValue); }

    const T& GetValue() const { return mValue; }
    void SetValue(const T& value) { mValue = value; }
    operator const T&() const { return mValue; }
    SerializeableValue& operator=(const T& value)
    {
        mValue = value;
        return *this;
    }

private:
    T mValue;
};

// Errors of the serialisation layer. They derive from QDR::Exception so
// callers that guard component calls catch them too.
class exSerializeableTypeMismatch : public QDR::Exception {
public:
    exSerializeableTypeMismatch(const Key& key, Kvx::ValueTypeCode expected, Kvx::ValueTypeCode stored);
    const Key& GetKey() const { return mKey; }
    Kvx::ValueTypeCode GetExpectedType() const { return mExpected; }
    Kvx::ValueTypeCode GetStoredType() const { return mStored; }

private:
    Key mKey;
    Kvx::ValueTypeCode mExpected, mStored;
};

// Raised by an object's Read when the stored version is older than it can read.
class exIncomingObjectVersionTooOld : public QDR::Exception {
public:
    exIncomingObjectVersionTooOld(const QDR::ImmutableString& className, uint32_t version);
    const QDR::ImmutableString& GetClassName() const { return mClassName; }
    uint32_t GetVersion() const { return mVersion; }

private:
    QDR::ImmutableString mClassName;
    uint32_t mVersion;
};

// Raised when a stored list holds a key twice where a map is being read.
class exMapInsertionFailure : public QDR::Exception {
public:
    exMapInsertionFailure(const Key& listKey, uint32_t itemNumber);
    const Key& GetListKey() const { return mListKey; }
    uint32_t GetItemNumber() const { return mItemNumber; }

private:
    Key mListKey;
    uint32_t mItemNumber;
};

// Results of the writer and reader. Not-found is a success code: a missing
// key leaves the caller's value as it was and is no failure.
inline constexpr QDR::Result kResultKeyNotFound = 1;
inline constexpr QDR::Result kResultBadValueText = int32_t(0xA0110001);
inline constexpr QDR::Result kResultBadKey = int32_t(0xA0110002);
inline constexpr QDR::Result kResultNotAList = int32_t(0xA0110003);
inline constexpr QDR::Result kResultClassNotAllowed = int32_t(0xA0110004);
inline constexpr QDR::Result kResultClassNotCreated = int32_t(0xA0110005);
inline constexpr QDR::Result kResultNotSerializeable = int32_t(0xA0110006);

class DataWriter;
class DataReader;

// An object that stores itself under keys. The writer records its class ID,
// class name and version; the reader re-creates it by class ID and hands the
// stored version to Read.
class ISerializeable : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_ISerializeable;
    virtual QDR::Result Read(uint32_t version, DataReader& reader) = 0;
    virtual QDR::Result Write(DataWriter& writer) = 0;
    virtual uint32_t GetVersion() = 0;
    virtual QDR::CLSID GetClassID() = 0;
    virtual QDR::ImmutableString GetClassName() = 0;
};

// Writes one node of the document: values, byte blocks, nested objects,
// lists of objects and child nodes, each under its key, in call order.
class DataWriter : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_DataWriter;
    // Writes a list: called with the list's writer, on which it calls
    // WriteItem once per element.
    using WriteItemsFunc = std::function<QDR::Result(DataWriter& list)>;

    virtual QDR::Result WriteValue(const Key& key, const SerializeableValueBase& value) = 0;
    virtual QDR::Result WriteData(const Key& key, const void* data, size_t size) = 0;
    // An empty object is written as an empty entry and reads back empty.
    virtual QDR::Result WriteObject(const Key& key, QDR::InterfaceRef<ISerializeable> object) = 0;
    virtual QDR::Result WriteItems(const Key& listKey, const WriteItemsFunc& func) = 0;
    // Only on the writer handed to a WriteItemsFunc; kResultNotAList elsewhere.
    virtual QDR::Result WriteItem(const Key& elementKey, uint32_t index, QDR::InterfaceRef<ISerializeable> object) = 0;
    // A child node under the key (and index); the child writes into it.
    virtual QDR::InterfaceRef<DataWriter> CreateChildWriter(const Key& key) = 0;
    virtual QDR::InterfaceRef<DataWriter> CreateChildWriter(const Key& key, uint32_t index) = 0;

    QDR::Result WriteData(const Key& key, const std::vector<uint8_t>& bytes)
    {
        return WriteData(key, bytes.data(), bytes.size());
    }
    // A WriteItemsFunc over a sequence of references: element i is asked for
    // ISerializeable and written under `elementKey` and i.
    template <class Container>
    static WriteItemsFunc ItemsOf(const Container& items, const Key& elementKey)
    {
        return [&items, elementKey](DataWriter& list) {
            QDR::Result result = QDR::kSuccess;
            uint32_t index = 0;
            for (const auto& item : items) {
                auto object = QDR::QueryInterfaceRef<ISerializeable>(item.Get_NoThrow());
                const QDR::Result r = list.WriteItem(elementKey, index++, object);
                if (r < 0 && result >= 0)
                    result = r;
            }
            return result;
        };
    }
};

// Reads one node of a document. A missing key leaves the caller's value,
// bytes or object as they were (kResultKeyNotFound).
class DataReader : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_DataReader;
    // Receives each object of a list, in order; an element that could not be
    // made arrives as an empty reference.
    using Inserter = std::function<void(QDR::InterfaceRef<QDR::QDRUnknown> object)>;

    // Raises exSerializeableTypeMismatch when the key holds another type;
    // kResultBadValueText (value unchanged) for text that does not parse.
    virtual QDR::Result ReadValue(const Key& key, SerializeableValueBase& value) = 0;
    virtual QDR::Result ReadData(const Key& key, std::vector<uint8_t>& bytes) = 0;
    // The object stored under the key, re-created by class ID and read;
    // empty when the key is missing, holds an empty object, or names a class
    // that cannot (or may not) be made here.
    virtual QDR::InterfaceRef<QDR::QDRUnknown> ReadObject(const Key& key) = 0;
    virtual QDR::Result ReadItems(const Key& listKey, const Inserter& inserter) = 0;
    // Child nodes by key (and index), or by position among all child nodes;
    // empty when there is none.
    virtual QDR::InterfaceRef<DataReader> GetChildReader(const Key& key) = 0;
    virtual QDR::InterfaceRef<DataReader> GetChildReader(const Key& key, uint32_t index) = 0;
    virtual QDR::InterfaceRef<DataReader> GetChildReaderAt(uint32_t position) = 0;
    virtual bool HasKey(const Key& key) = 0;

    // "x:y" text values into any point type.
    template <Kvx::PointLike P>
    QDR::Result ReadPoint(const Key& key, P& point)
    {
        return ReadParts(key, 2, [&](const int64_t* v) {
            point.x = decltype(point.x)(v[0]);
            point.y = decltype(point.y)(v[1]);
        });
    }
    // "left:top:right:bottom" text values into any rectangle type.
    template <class R>
    QDR::Result ReadRect(const Key& key, R& rect)
    {
        return ReadParts(key, 4, [&](const int64_t* v) {
            rect.left = decltype(rect.left)(v[0]);
            rect.top = decltype(rect.top)(v[1]);
            rect.right = decltype(rect.right)(v[2]);
            rect.bottom = decltype(rect.bottom)(v[3]);
        });
    }
    // "numerator:denominator" text values.
    QDR::Result ReadPAR(const Key& key, qelmediatypes::PixelAspectRatio& par);

    // An Inserter that appends each object, queried for T, to `items`.
    template <class T, class Container>
    static Inserter InserterFor(Container& items)
    {
        return [&items](const QDR::InterfaceRef<QDR::QDRUnknown>& object) {
            items.push_back(QDR::QueryInterfaceRef<T>(object.Get_NoThrow()));
        };
    }

private:
    // Reads a text value of `count` delimited signed 32-bit numbers.
    QDR::Result ReadParts(const Key& key, int count, const std::function<void(const int64_t*)>& store);
};

// Text of composite values, as the readers above take them back.
zereviz::UTF16String MakeDelimitedText(std::initializer_list<int64_t> parts);

} // namespace BE
