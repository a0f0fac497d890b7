// Streamable objects shaped like the document's resources, for the stream
// reading tests and the reading fuzz target: a leaf with one member of
// every plain kind, and a root with an embedded leaf, a leaf array, a paint
// holder, a paint list and a sheet reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TXKFeatures.h"
#include "TXKReadStreamProcess.h"
#include "TestResources.h"

namespace txktest {

// Counts the calls the reader makes on an object.
struct Calls {
  int prepare = 0;
  int stream = 0;
  int afterStream = 0;
  // Holds the last word passed to SetStreamContext, not a count, and stays 0 until one arrives.
  // ReadRoot overrides neither SetStreamContext nor PrepareToStream, so in its own Calls both
  // context and prepare keep their zeros.
  std::intptr_t context = 0;
};

// The streamed scalars start at values that differ from the defaults Stream passes: integer is -1
// against 7, real -1 against 0.5, flag false against true, character 0 against 'x'. A test can so
// tell a default that was applied from a member nobody wrote. Keep the pairs different when adding
// members.
class ReadLeaf : public TXKAlloc::Object, public TXK::MStreamable {
public:
  ReadLeaf() = default;
  ReadLeaf(const ReadLeaf& other) = default;

  void PrepareToStream() override { ++calls.prepare; }
  void Stream(TXK::Stream& s) override {
    ++calls.stream;
    s.StreamIntegerWithDefault(&integer, TXK::StreamKey{"Int", 0, 2}, 7);
    s.StreamRealWithDefault(&real, TXK::StreamKey{"Real", 1, 2}, 0.5f);
    s.StreamBoolWithDefault(&flag, TXK::StreamKey{"Flag", 2, 2}, true);
    s.StreamString(name, TXK::StreamKey{"Name", 3, 2});
    s.StreamByteString(bytes, TXK::StreamKey{"Bytes", 4, 2});
    s.StreamCharacterWithDefault(&character, TXK::StreamKey{"Char", 5, 2}, u'x');
    s.StreamIntArray(integers, TXK::StreamKey{"Ints", 6, 2});
    s.StreamRealArray(reals, TXK::StreamKey{"Reals", 7, 2});
    // The stream takes the address of the flag as state, apart from the call that reads the value,
    // so this line has to stay directly before the "Opt" call. The flag starts true, which means a
    // false found there was written through this pointer.
    s.currentFlag = &optionalPresent;
    s.StreamInteger(&optional, TXK::StreamKey{"Opt", 8, 2});
    // Each container here is built over the address of a member and held by a local pointer, so
    // the leaf must stay where it is while its Stream runs.
    const TXK::AutoPtr<TXK::VirtualContainer<unsigned short>> textContainer(
        new TXK::VirtualArrayContainer<TXK::Array<unsigned short>>(&text));
    s.StreamText(textContainer, TXK::StreamKey{"Text", 9, 2});
    s.StreamEnum(&mode, TXK::StreamKey{"Mode", 10, 2});
    const TXK::AutoPtr<TXK::VirtualContainer<bool>> boolContainer(
        new TXK::SimpleVirtualContainer<TXK::Array<bool>>(&booleans));
    s.StreamBoolArray(boolContainer, TXK::StreamKey{"Bools", 11, 2});
    const TXK::AutoPtr<TXK::VirtualContainer<TXK::Array<unsigned short>>> stringContainer(
        new TXK::SimpleVirtualContainer<TXK::Array<TXK::Array<unsigned short>>>(&strings));
    s.StreamStringArray(stringContainer, TXK::StreamKey{"Strings", 12, 2});
    const TXK::AutoPtr<TXK::VirtualContainer<char>> byteContainer(
        new TXK::VirtualArrayContainer<TXK::Array<char>>(&blob));
    s.StreamBytes(byteContainer, TXK::StreamKey{"Blob", 13, 2});
  }
  void SetStreamContext(std::intptr_t word) override { calls.context = word; }
  void AfterStream() override { ++calls.afterStream; }
  // Any two leaves compare equal, so comparing leaves proves nothing about what was read; compare
  // the members one by one.
  bool operator==(const ReadLeaf&) const { return true; }

  // Keeps the low byte of each unit, so the result equals the name when its units are ASCII: 0x41
  // gives "A".
  std::string Utf8Name() const {
    std::string out;
    for (std::int32_t i = 0; i < name.Length(); ++i) out.push_back(static_cast<char>(name[i]));
    return out;
  }

  std::int32_t integer = -1;
  TXK::Real real = -1;
  bool flag = false;
  TXK::Array<unsigned short> name;
  TXK::Array<char> bytes;
  unsigned short character = 0;
  TXK::Array<std::int32_t> integers;
  TXK::Array<TXK::Real> reals;
  bool optionalPresent = true;
  std::int32_t optional = 0;
  TXK::Array<unsigned short> text;
  std::int32_t mode = 0;
  TXK::Array<bool> booleans;
  TXK::Array<TXK::Array<unsigned short>> strings;
  TXK::Array<char> blob;
  Calls calls;
};

// A factory of leaves that knows one stream tag, "Leaf".
class TaggedLeafFactory : public TXK::VirtualFactory<TXK::MStreamable> {
public:
  bool IsCreatedFromStreamTag() const override { return true; }
  TXK::AutoPtr<TXK::MStreamable> Create() override {
    // Counts creations without a tag; CreateFromStreamTag leaves it alone, so a test can see which
    // route made a leaf.
    ++defaults;
    return TXK::AutoPtr<TXK::MStreamable>(TXK::AutoPtr<ReadLeaf>(new ReadLeaf()));
  }
  TXK::AutoPtr<TXK::MStreamable> CreateFromStreamTag(const std::u16string& tag) override {
    // An unknown tag yields an empty pointer, not a default leaf.
    if (tag != u"Leaf") return TXK::AutoPtr<TXK::MStreamable>();
    TXK::AutoPtr<ReadLeaf> leaf(new ReadLeaf());
    // 1000 is neither the initial -1 nor the stream default 7, so it marks a leaf made from its
    // tag before anything was streamed into it.
    leaf->integer = 1000;
    leaf->mode = 1;
    return TXK::AutoPtr<TXK::MStreamable>(leaf);
  }
  int defaults = 0;
};

class ReadRoot : public TXKAlloc::Object, public TXK::MStreamable {
public:
  // The factory belongs to the root, so its count of default creations runs on over repeated reads
  // into the same root.
  ReadRoot() : leafFactory(new TaggedLeafFactory()) {}

  void Stream(TXK::Stream& s) override {
    ++calls.stream;
    s.StreamObject(&leaf, TXK::StreamKey{"Leaf", 0, 2});
    s.StreamObjectArray(leaves, TXK::StreamKey{"Leaves", 1, 2});
    s.StreamObjectRef(paint, TXK::SimplePaintFactory::Instance(), TXK::StreamKey{"Paint", 2, 2});
    // The list call works on MStreamable, while the array holds paint pointers; this container and
    // the factory wrapper below adapt both sides to the same base type.
    const TXK::ObjectContainer paintContainer(
        new TXK::AutoVirtualContainer<TXK::Array<TXK::AutoPtr<TXK::VirtualPaint>>, TXK::MStreamable>(&paints));
    const TXK::ObjectFactory paintFactory(
        new TXK::FactoryWrapper<TXK::VirtualPaint, TXK::MStreamable>(TXK::SimplePaintFactory::Instance()));
    s.StreamObjectList(paintContainer, TXK::StreamKey{"Paints", 3, 2}, paintFactory);
    s.StreamResourceHandle(sheet, TXK::StreamKey{"Sheet", 4, 2});
    // Same element type as "Leaves", but with a factory that accepts stream tags, so the two
    // arrays exercise creation with and without one.
    s.StreamObjectArray(tagged, TXK::StreamKey{"Tagged", 5, 2}, leafFactory);
    s.StreamObjectRef(blender, TXK::SimpleBlenderFactory::Instance(), TXK::StreamKey{"Blender", 6, 2});
  }
  void AfterStream() override { ++calls.afterStream; }

  ReadLeaf leaf;
  TXK::Array<ReadLeaf> leaves;
  TXK::AutoPtr<TXK::VirtualPaint> paint;
  TXK::Array<TXK::AutoPtr<TXK::VirtualPaint>> paints;
  TXK::ConstAutoResource<Sheet> sheet;
  TXK::ObjectFactory leafFactory;
  TXK::Array<ReadLeaf> tagged;
  TXK::AutoPtr<TXK::VirtualBlender> blender;
  Calls calls;
};

// A document with a sheet set and a root registered as "Root", index 0.
struct ReadFixture {
  ReadFixture() {
    // Adds A with 10, B with 20 and C with 30, in that order, so a sheet reference by index 0, 1
    // or 2 can be checked by name or value.
    for (int i = 0; i < 3; ++i)
      held.push_back(document.sheets->Add(NewSheet(i == 0 ? u"A" : i == 1 ? u"B" : u"C", 10 * (i + 1)), false));
  }
  // Reads the text; the exception, if any, goes to the caller.
  void Read(const std::string& text) {
    TXK::ReadStreamProcess process(document.AsDocument(), &root, "Root", 0, 0, 0);
    TXK::MemoryFile file(text.data(), text.size());
    process.Read(file);
    // Reached only when Read returns normally; after an exception the version keeps its earlier
    // value, 0 on a new fixture.
    version = process.Version();
  }
  // Declared first so that it is destroyed last: the handles in held and root refer to sheets of
  // the sets its destructor deletes.
  TestDocument document;
  // The set keeps no handle of its own: these keep the entries.
  std::vector<TXK::ConstAutoResource<Sheet>> held;
  ReadRoot root;
  std::int32_t version = 0;
};

}  // namespace txktest
