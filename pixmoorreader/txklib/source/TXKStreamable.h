// The interface of every streamed object, the key record naming one
// streamed member, and the interface describing a member type's default.
#pragma once

#include <cstdint>
#include <new>

#include "TXKAlloc.h"

namespace TXK {

class Stream;

// Slot order: destructor, PrepareToStream, Stream, SetStreamContext,
// AfterStream, IsEmptyValue.
class MStreamable {
public:
  virtual ~MStreamable() = default;
  virtual void PrepareToStream() {}
  // Hands every member, with its key, to the stream.
  virtual void Stream(TXK::Stream& stream) = 0;
  // A context word (the target document resources when resources move).
  virtual void SetStreamContext(std::intptr_t) {}
  virtual void AfterStream() {}
  virtual bool IsEmptyValue() const { return false; }
};

// A streamable object that carries a class tag (slot 6).
class MTaggedStreamable : public MStreamable {
public:
  virtual const char* Tag(std::int32_t version) const = 0;
};

// Names one member in a call to a stream operation; built on the caller's
// stack for the one call.
struct StreamKey {
  const char* name;
  std::int32_t id;
  std::int32_t version;
};

class StreamableDefault : public TXKAlloc::Object {
public:
  virtual ~StreamableDefault() {}
  virtual bool IsDefault(const MStreamable& value) const = 0;
  // Destroys the value in place and constructs the default in its storage.
  virtual void ResetToDefault(MStreamable& value) const = 0;
};

// The default of a value type is its default-constructed value.
template <class T>
class StreamableDefaultTemplate : public StreamableDefault {
public:
  bool IsDefault(const MStreamable& value) const override { return dynamic_cast<const T&>(value) == T(); }
  void ResetToDefault(MStreamable& value) const override {
    T& typed = dynamic_cast<T&>(value);
    typed.~T();
    ::new (static_cast<void*>(&typed)) T();
  }
};

}  // namespace TXK

namespace TXK {

// The default of a value type built from a kind and a value (held as given,
// handed to the type's constructor as a Real).
template <class T, class Kind, class V>
class StreamableDefaultTemplate2 : public StreamableDefault {
public:
  StreamableDefaultTemplate2(Kind kind, V value) : kind_(kind), value_(value) {}
  bool IsDefault(const MStreamable& value) const override { return dynamic_cast<const T&>(value) == Make(); }
  void ResetToDefault(MStreamable& value) const override {
    T& typed = dynamic_cast<T&>(value);
    typed.~T();
    ::new (static_cast<void*>(&typed)) T(Make());
  }

private:
  T Make() const { return T(static_cast<std::int32_t>(kind_), static_cast<float>(value_)); }
  Kind kind_;
  V value_;
};

}  // namespace TXK
