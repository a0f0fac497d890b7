// A stream that records every operation it is given, and can keep the
// containers it receives as a reader does.
#pragma once

#include <string>
#include <vector>

#include "TXKStream.h"

namespace txktest {

// Overrides each do one thing at least: log their name without the "Stream" prefix, plus the key.
// None writes through the pointers and references it is given, so an object streamed into this
// class keeps its field values.
class RecordingStream : public TXK::Stream {
public:
  explicit RecordingStream(std::int32_t mode = 0) : TXK::Stream(nullptr, 3, mode, 0, 0) {}

  // Operation and key are owned copies, so an entry stays readable after the caller's key is gone.
  // The streamed value is not part of it.
  struct Call {
    std::string operation;
    std::string key;
    std::int32_t id;
    std::int32_t version;
  };
  std::vector<Call> calls;
  // Off by default, and consulted at the moment of each call: switching it on later does not bring
  // back containers already received.
  bool keepContainers = false;
  // Filled by both StreamObjectContainer and StreamObjectList, in call order; only the operation
  // names in calls tell the two apart.
  std::vector<TXK::ObjectContainer> keptObjects;
  std::vector<TXK::RealContainer> keptReals;
  std::vector<TXK::IntContainer> keptInts;
  // Grows even while keepContainers is false, so factories[i] belongs to keptObjects[i] only if
  // the flag was on from the first call.
  std::vector<TXK::ObjectFactory> factories;
  std::vector<TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>>> references;

  // A null key name is stored as an empty string, because building a std::string from a null
  // pointer is undefined. Such keys can still be told apart by id and version.
  void Log(const char* operation, const TXK::StreamKey& key) {
    calls.push_back({operation, key.name ? key.name : "", key.id, key.version});
  }
  // Joins the calls with single spaces and no trailing one: StreamInteger with key "a", then
  // StreamBool with key "b", gives "Integer:a Bool:b". No calls give an empty string. Id and
  // version are left out, so a test that cares about them must read calls.
  std::string Operations() const {
    std::string out;
    for (const Call& c : calls) out += (out.empty() ? "" : " ") + c.operation + ":" + c.key;
    return out;
  }

  // The object is not compared with the default, so the call is logged even when the two are
  // equal.
  void StreamObjectWithDefault(TXK::MStreamable&, const TXK::StreamKey& k, const TXK::StreamableDefault&) override {
    Log("ObjectWithDefault", k);
  }
  void StreamObjectHolder(const TXK::AutoPtr<TXK::AutoRef<TXK::MStreamable>>& r, const TXK::StreamKey& k) override {
    Log("ObjectHolder", k);
    if (keepContainers) references.push_back(r);
  }
  void StreamObjectContainer(const TXK::ObjectContainer& c, const TXK::StreamKey& k,
                             const TXK::ObjectFactory& f) override {
    Log("ObjectContainer", k);
    factories.push_back(f);
    if (keepContainers) keptObjects.push_back(c);
  }
  void StreamByteStringArray(const TXK::AutoPtr<TXK::VirtualContainer<TXK::Array<char>>>&,
                             const TXK::StreamKey& k) override {
    Log("ByteStringArray", k);
  }
  void StreamStringArray(const TXK::AutoPtr<TXK::VirtualContainer<TXK::Array<unsigned short>>>&,
                         const TXK::StreamKey& k) override {
    Log("StringArray", k);
  }
  void StreamBoolArray(const TXK::AutoPtr<TXK::VirtualContainer<bool>>&, const TXK::StreamKey& k) override {
    Log("BoolArray", k);
  }
  // The array is logged but not kept, even with keepContainers on; keptReals takes only what
  // StreamRealContainer receives.
  void StreamRealArrayWithValue(const TXK::RealContainer&, const TXK::StreamKey& k, TXK::Real) override {
    Log("RealArrayWithValue", k);
  }
  void StreamRealArrayWithDefault(const TXK::RealContainer&, const TXK::StreamKey& k,
                                  const TXK::RealContainer&) override {
    Log("RealArrayWithDefault", k);
  }
  void StreamRealContainer(const TXK::RealContainer& c, const TXK::StreamKey& k) override {
    Log("RealContainer", k);
    if (keepContainers) keptReals.push_back(c);
  }
  void StreamIntContainer(const TXK::IntContainer& c, const TXK::StreamKey& k) override {
    Log("IntContainer", k);
    if (keepContainers) keptInts.push_back(c);
  }
  void StreamEnumWithDefault(std::int32_t*, const TXK::StreamKey& k, std::int32_t d) override {
    Log("EnumWithDefault", k);
    lastDefault = d;
  }
  void StreamEnum(std::int32_t*, const TXK::StreamKey& k) override { Log("Enum", k); }
  void StreamIntegerKind1WithDefault(std::int32_t*, const TXK::StreamKey& k, std::int32_t) override {
    Log("IntegerKind1WithDefault", k);
  }
  void StreamIntegerKind1(std::int32_t*, const TXK::StreamKey& k) override { Log("IntegerKind1", k); }
  void StreamIntegerKind0WithDefault(std::int32_t*, const TXK::StreamKey& k, std::int32_t) override {
    Log("IntegerKind0WithDefault", k);
  }
  void StreamIntegerKind0(std::int32_t*, const TXK::StreamKey& k) override { Log("IntegerKind0", k); }
  // The object's own Stream method is not called, so the fields of a nested object do not show up
  // in the log.
  void StreamObject(TXK::MStreamable*, const TXK::StreamKey& k) override { Log("Object", k); }
  void StreamByteStringWithDefault(TXK::Array<char>&, const TXK::StreamKey& k, const TXK::Array<char>&) override {
    Log("ByteStringWithDefault", k);
  }
  void StreamByteString(TXK::Array<char>&, const TXK::StreamKey& k) override { Log("ByteString", k); }
  void StreamStringWithDefault(TXK::Array<unsigned short>&, const TXK::StreamKey& k,
                               const TXK::Array<unsigned short>&) override {
    Log("StringWithDefault", k);
  }
  void StreamString(TXK::Array<unsigned short>&, const TXK::StreamKey& k) override { Log("String", k); }
  void StreamCharacterWithDefault(unsigned short*, const TXK::StreamKey& k, unsigned short) override {
    Log("CharacterWithDefault", k);
  }
  void StreamCharacter(unsigned short*, const TXK::StreamKey& k) override { Log("Character", k); }
  void StreamBoolWithDefault(bool*, const TXK::StreamKey& k, bool) override { Log("BoolWithDefault", k); }
  void StreamBool(bool*, const TXK::StreamKey& k) override { Log("Bool", k); }
  void StreamRealWithDefault(TXK::Real*, const TXK::StreamKey& k, TXK::Real) override { Log("RealWithDefault", k); }
  void StreamReal(TXK::Real*, const TXK::StreamKey& k) override { Log("Real", k); }
  void StreamIntegerWithDefault(std::int32_t*, const TXK::StreamKey& k, std::int32_t) override {
    Log("IntegerWithDefault", k);
  }
  // Keeps the address, not the value, so a test can check which variable was streamed or write to
  // it as a reader would. The pointer is good only as long as that variable lives.
  void StreamInteger(std::int32_t* v, const TXK::StreamKey& k) override {
    Log("Integer", k);
    lastInteger = v;
  }
  void StreamObjectList(const TXK::ObjectContainer& c, const TXK::StreamKey& k, const TXK::ObjectFactory& f) override {
    Log("ObjectList", k);
    factories.push_back(f);
    if (keepContainers) keptObjects.push_back(c);
  }
  void StreamText(const TXK::AutoPtr<TXK::VirtualContainer<unsigned short>>&, const TXK::StreamKey& k) override {
    Log("Text", k);
  }
  void StreamBytes(const TXK::AutoPtr<TXK::VirtualContainer<char>>&, const TXK::StreamKey& k) override {
    Log("Bytes", k);
  }
  // Unlike the object container and list, the factory is dropped here, so factories has no entry
  // for a resource.
  void StreamResource(const TXK::AutoPtr<TXK::VirtualAutoResource>&,
                      const TXK::AutoPtr<TXK::VirtualContainer<TXK::VirtualSharedResource>>&, const TXK::StreamKey& k,
                      const TXK::ObjectFactory&) override {
    Log("Resource", k);
  }

  // Set by StreamEnumWithDefault alone; the other defaults are discarded. A 0 here may also mean
  // that no such call came, which calls can settle.
  std::int32_t lastDefault = 0;
  // Null until the first StreamInteger. The variants with a default or a kind leave it unchanged.
  std::int32_t* lastInteger = nullptr;
};

}  // namespace txktest
