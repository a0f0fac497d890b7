// A stream that writes what it is given in the text form of the engine
// data, at the version it is made with, so a tree written here can be read
// back through the reading process. Objects of a tagged factory's
// containers carry their class tag of that version under "StreamTag".
#pragma once

#include <cstdio>
#include <string>

#include "TXKResource.h"
#include "TXKStream.h"

namespace txktest {

// The Stream overrides, called from an object's own Stream method, append a key and a value to
// text, and nested objects recurse through Object, so the text grows depth first in the order in
// which members are streamed. Overrides that take a default ignore it, so a value equal to its
// default still shows up in the text. What is appended ends in a space, which keeps neighbouring
// tokens apart.
class TextWritingStream : public TXK::Stream {
public:
  explicit TextWritingStream(std::int32_t version) : TXK::Stream(nullptr, version, 0, 0, 0) {}

  // The whole text: "<< /name << members >> >>".
  template <class S>
  static std::string Write(S& root, const char* name, std::int32_t version) {
    TextWritingStream stream(version);
    // With the name "Doc" and version 5 the text opens as "<< /VersionInfo << /StreamVersion 5 >>
    // /Doc << "; the two dictionaries still open here are closed after the root has streamed.
    stream.text = "<< /VersionInfo << /StreamVersion " + std::to_string(version) + " >> /" + name + " << ";
    // The root bypasses Object because its "<<" is already written. It therefore gets no StreamTag
    // and no PrepareToStream call, so a root that needs preparing must be prepared before Write.
    root.Stream(stream);
    stream.text += ">> >>";
    return stream.text;
  }

  // Only ever appended to while streaming; the order of the appends is the order of the tokens.
  std::string text;

  void StreamObjectWithDefault(TXK::MStreamable& object, const TXK::StreamKey& k,
                               const TXK::StreamableDefault&) override {
    // The null factory means that no StreamTag is looked for: only container elements can carry
    // one.
    Object(object, k, nullptr);
  }
  void StreamObjectHolder(const TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>>& r, const TXK::StreamKey& k) override {
    // An unset holder leaves out the key as well as the value, since a key without a value would
    // make the reader take the next key as its value. The cast is needed because Object calls
    // PrepareToStream and Stream on a non-const object.
    if (r && !r->IsNull() && r->Get() != nullptr) Object(const_cast<TXK::MStreamable&>(*r->Get()), k, nullptr);
  }
  void StreamObjectContainer(const TXK::ObjectContainer& c, const TXK::StreamKey& k,
                             const TXK::ObjectFactory& f) override {
    // The factory goes along because it decides whether the elements carry a StreamTag.
    Objects(c, k, f);
  }
  void StreamObjectList(const TXK::ObjectContainer& c, const TXK::StreamKey& k, const TXK::ObjectFactory& f) override {
    Objects(c, k, f);
  }
  void StreamByteStringArray(const TXK::AutoPtr<TXK::VirtualContainer<TXK::Array<char>>>& c,
                             const TXK::StreamKey& k) override {
    // The full Length of each element is written, so a terminator counted in that length appears
    // in the hex digits too.
    Array(c, k, [&](const TXK::Array<char>& v) { Bytes(v.Elements(), v.Length()); });
  }
  void StreamStringArray(const TXK::AutoPtr<TXK::VirtualContainer<TXK::Array<unsigned short>>>& c,
                         const TXK::StreamKey& k) override {
    Array(c, k, [&](const TXK::Array<unsigned short>& v) { Units(v.Elements(), v.Length()); });
  }
  void StreamBoolArray(const TXK::AutoPtr<TXK::VirtualContainer<bool>>& c, const TXK::StreamKey& k) override {
    Array(c, k, [&](bool v) { text += v ? "true " : "false "; });
  }
  void StreamRealArrayWithValue(const TXK::RealContainer& c, const TXK::StreamKey& k, TXK::Real) override {
    StreamRealContainer(c, k);
  }
  void StreamRealArrayWithDefault(const TXK::RealContainer& c, const TXK::StreamKey& k,
                                  const TXK::RealContainer&) override {
    StreamRealContainer(c, k);
  }
  void StreamRealContainer(const TXK::RealContainer& c, const TXK::StreamKey& k) override {
    Array(c, k, [&](TXK::Real v) { RealValue(v); });
  }
  void StreamIntContainer(const TXK::IntContainer& c, const TXK::StreamKey& k) override {
    Array(c, k, [&](std::int32_t v) { text += std::to_string(v) + " "; });
  }
  // Enums and all the integer kinds come out as plain decimal integers; the kind leaves no trace
  // in the text.
  void StreamEnumWithDefault(std::int32_t* v, const TXK::StreamKey& k, std::int32_t) override { Int(v, k); }
  void StreamEnum(std::int32_t* v, const TXK::StreamKey& k) override { Int(v, k); }
  void StreamIntegerKind1WithDefault(std::int32_t* v, const TXK::StreamKey& k, std::int32_t) override { Int(v, k); }
  void StreamIntegerKind1(std::int32_t* v, const TXK::StreamKey& k) override { Int(v, k); }
  void StreamIntegerKind0WithDefault(std::int32_t* v, const TXK::StreamKey& k, std::int32_t) override { Int(v, k); }
  void StreamIntegerKind0(std::int32_t* v, const TXK::StreamKey& k) override { Int(v, k); }
  void StreamIntegerWithDefault(std::int32_t* v, const TXK::StreamKey& k, std::int32_t) override { Int(v, k); }
  void StreamInteger(std::int32_t* v, const TXK::StreamKey& k) override { Int(v, k); }
  void StreamObject(TXK::MStreamable* object, const TXK::StreamKey& k) override {
    // A null object is left out together with its key, as with an unset holder.
    if (object != nullptr) Object(*object, k, nullptr);
  }
  void StreamByteStringWithDefault(TXK::Array<char>& v, const TXK::StreamKey& k, const TXK::Array<char>&) override {
    StreamByteString(v, k);
  }
  void StreamByteString(TXK::Array<char>& v, const TXK::StreamKey& k) override {
    Key(k);
    Bytes(v.Elements(), v.Length());
  }
  void StreamStringWithDefault(TXK::Array<unsigned short>& v, const TXK::StreamKey& k,
                               const TXK::Array<unsigned short>&) override {
    StreamString(v, k);
  }
  void StreamString(TXK::Array<unsigned short>& v, const TXK::StreamKey& k) override {
    Key(k);
    Units(v.Elements(), v.Length());
  }
  void StreamCharacterWithDefault(unsigned short* v, const TXK::StreamKey& k, unsigned short) override {
    StreamCharacter(v, k);
  }
  void StreamCharacter(unsigned short* v, const TXK::StreamKey& k) override {
    Key(k);
    // A character is written as the decimal number of its code unit, so 'A' becomes "65 ", not a
    // string.
    text += std::to_string(*v) + " ";
  }
  void StreamBoolWithDefault(bool* v, const TXK::StreamKey& k, bool) override { StreamBool(v, k); }
  void StreamBool(bool* v, const TXK::StreamKey& k) override {
    Key(k);
    text += *v ? "true " : "false ";
  }
  void StreamRealWithDefault(TXK::Real* v, const TXK::StreamKey& k, TXK::Real) override { StreamReal(v, k); }
  void StreamReal(TXK::Real* v, const TXK::StreamKey& k) override {
    Key(k);
    RealValue(*v);
  }
  void StreamText(const TXK::AutoPtr<TXK::VirtualContainer<unsigned short>>& c, const TXK::StreamKey& k) override {
    Key(k);
    std::u16string units;
    // The container offers its units one at a time, so they are gathered first and then written as
    // one string. An empty container still writes its key, followed by "<> ".
    for (auto it = c->NewIterator(); it->More(); it->Next()) units += static_cast<char16_t>(it->Current());
    Units(reinterpret_cast<const unsigned short*>(units.data()), static_cast<std::int32_t>(units.size()));
  }
  void StreamBytes(const TXK::AutoPtr<TXK::VirtualContainer<char>>& c, const TXK::StreamKey& k) override {
    Key(k);
    std::string bytes;
    // Appending char by char keeps embedded NUL bytes, since the length comes from bytes.size()
    // and not from a terminator.
    for (auto it = c->NewIterator(); it->More(); it->Next()) bytes += it->Current();
    Bytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  // A tree without document resources names none.
  void StreamResource(const TXK::AutoPtr<TXK::VirtualAutoResource>&,
                      const TXK::AutoPtr<TXK::VirtualContainer<TXK::VirtualSharedResource>>&, const TXK::StreamKey&,
                      const TXK::ObjectFactory&) override {}

private:
  // The name must not be null here, because it is appended to a std::string; Object checks for
  // that before calling.
  void Key(const TXK::StreamKey& k) { text += std::string("/") + k.name + " "; }
  void Int(const std::int32_t* v, const TXK::StreamKey& k) {
    Key(k);
    text += std::to_string(*v) + " ";
  }
  void RealValue(TXK::Real v) {
    char buffer[32];
    // Nine significant digits are enough for a single-precision value to come back unchanged: 0.1f
    // is written as 0.100000001. A whole number such as 2 prints as "2" and gets its ".0" below.
    std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    std::string s = buffer;
    // The text form tells reals from integers by their point.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    text += s + " ";
  }
  void Bytes(const char* data, std::int32_t n) {
    static const char* hex = "0123456789ABCDEF";
    text += "<";
    for (std::int32_t i = 0; i < n; ++i) {
      // Going through unsigned char keeps both table indexes within 0 to 15; a negative char would
      // otherwise index before the table. The byte 0xE3 gives 'E' and then '3'.
      const auto b = static_cast<unsigned char>(data[i]);
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    text += "> ";
  }
  void Units(const unsigned short* data, std::int32_t n) {
    std::string bytes;
    for (std::int32_t i = 0; i < n; ++i) {
      // High byte first, whatever the byte order of the machine: the unit 0x3042 becomes the bytes
      // 30 42 and is written as "<3042> ".
      bytes += static_cast<char>(data[i] >> 8);
      bytes += static_cast<char>(data[i] & 0xFF);
    }
    Bytes(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  void Object(TXK::MStreamable& object, const TXK::StreamKey& k, const TXK::VirtualFactory<TXK::MStreamable>* f) {
    // Container elements arrive with an empty name and so get no key, as the items of an array
    // must.
    if (k.name != nullptr && k.name[0] != '\0') Key(k);
    text += "<< ";
    // The tag needs both a factory that creates from stream tags and an object that is an
    // MTaggedStreamable. It comes before the members, so a reader meets the class before any of
    // its data.
    if (f != nullptr && f->IsCreatedFromStreamTag())
      if (const auto* tagged = dynamic_cast<const TXK::MTaggedStreamable*>(&object))
        text += std::string("/StreamTag /") + tagged->Tag(version) + " ";
    // The object has to be prepared before its members are streamed. Stream then calls back into
    // this same stream, which is how nesting of any depth is written.
    object.PrepareToStream();
    object.Stream(*this);
    text += ">> ";
  }
  // An empty container is written as "[ ] " and not left out, unlike a null object.
  void Objects(const TXK::ObjectContainer& c, const TXK::StreamKey& k, const TXK::ObjectFactory& f) {
    Key(k);
    text += "[ ";
    for (auto it = c->NewIterator(); it->More(); it->Next())
      Object(it->CurrentForWrite(), TXK::StreamKey{"", 0, 0}, f.Get());
    text += "] ";
  }
  // The callback writes one element without a key and must end it with a space, or the next
  // element would run into it.
  template <class C, class F>
  void Array(const C& c, const TXK::StreamKey& k, F write) {
    Key(k);
    text += "[ ";
    for (auto it = c->NewIterator(); it->More(); it->Next()) write(it->Current());
    text += "] ";
  }
};

}  // namespace txktest
