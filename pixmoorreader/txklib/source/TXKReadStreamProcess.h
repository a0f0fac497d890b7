// The reading side of the document stream: streamable objects register
// their members by key in the scope of the object being read, and the
// process fills them as the keys arrive from a token reader. One process
// reads one input once, front to back.
#pragma once

#include <cstdint>
#include <string>

#include "TXKArray.h"
#include "TXKAutoPtr.h"
#include "TXKResource.h"
#include "TXKResourceMembers.h"
#include "TXKStream.h"
#include "TXKStreamReader.h"
#include "TXKVirtualFile.h"

namespace TXK {

class BinaryPDFSupport;
struct PlainMember;

class ReadStreamProcess : public Stream {
public:
  static constexpr std::int32_t kMaxScopes = 30;
  static constexpr std::int32_t kInlineMembers = 80;
  // Member indices at and above this are a class's programming error.
  static constexpr std::int32_t kMaxMemberIndex = 4096;

  enum MemberState : std::int32_t { kRegistered = 0, kRead = 1, kFree = 2 };

  // The handles a member keeps while it is open, by kind: creation holder
  // (12, 13), object container (11 and 12 as arrays), resource container
  // (13), the scalar containers (3 to 7 as arrays), bytes (9), text (10),
  // the resource holder (13) and the element factory. The process keeps
  // them in a pool: a scope lends them to its members and gives them back
  // emptied when it closes, so a walk over many records makes none anew.
  struct MemberHolders : public TXKAlloc::Object {
    AutoPtr<AutoRef<MStreamable>> creationHolder;
    ObjectContainer objects;
    AutoPtr<VirtualContainer<VirtualSharedResource>> resources;
    IntContainer integers;
    RealContainer reals;
    AutoPtr<VirtualContainer<bool>> booleans;
    AutoPtr<VirtualContainer<Array<unsigned short>>> strings;
    AutoPtr<VirtualContainer<Array<char>>> byteStrings;
    AutoPtr<VirtualContainer<char>> bytes;
    AutoPtr<VirtualContainer<unsigned short>> text;
    AutoPtr<VirtualAutoResource> resourceHolder;
    ObjectFactory factory;
    // A resource handle member taken typed (TXKResourceMembers.h); its
    // adaptor goes to resourceHolder when a value needs it.
    ResourceMember resource;
    // The next holder lent by the same scope, or the next free one.
    MemberHolders* next = nullptr;
    // The handles given since the record was last emptied, one bit each
    // (TXKReadStreamProcess.cpp): emptying drops only those.
    std::uint32_t given = 0;
  };

  // One registered member: plain data, so the member table grows and
  // empties by bytes. Plain members keep no handles, so opening and closing
  // an object of plain members touches no counter; the others borrow a
  // holder record from the process on first use.
  struct MemberRecord {
    void* target = nullptr;
    MStreamable* object = nullptr;
    MemberHolders* holders = nullptr;
    const char* key = nullptr;
    std::int32_t kind = 0;
    std::int32_t isArray = 0;
    bool* present = nullptr;
    std::int32_t satisfied = 0;
    std::int32_t state = kFree;
    // The length of the key's text, kept while the slot's next record
    // registers the same key, so a key is measured once per depth.
    std::int32_t keyLength = 0;
  };

  // The member table of a scope: a slot within the room that held records
  // before opens by moving the length alone (the records are plain data).
  class MemberTable : public StaticArray<MemberRecord, kInlineMembers> {
    static_assert(kPlainByDefault<MemberRecord>);

  public:
    void OpenWithinRoom(std::int32_t length) { length_ = length; }
  };

  // One open dictionary or array. The records stay with the process when
  // their scope closes and serve the next scope at the same depth, so a
  // member table that outgrew its inline room keeps its heap buffer.
  struct ScopeRecord {
    ScopeRecord() = default;
    // Scopes are only ever copied fresh onto the stack.
    ScopeRecord(const ScopeRecord&) {}
    ScopeRecord& operator=(const ScopeRecord&) = delete;

    MemberTable members;
    MStreamable* object = nullptr;
    AutoPtr<VirtualIterator<MStreamable>> elements;
    ObjectFactory elementFactory;
    // The holders this scope's members borrowed.
    MemberHolders* lent = nullptr;
    unsigned char arrayFlag = 0;
    // Keys mostly arrive in member order: the name search starts after the
    // member found last.
    std::int32_t nextSearch = 0;
    // The slots that hold a record from an earlier registration (their key
    // and its length are valid), kept across the records at this depth.
    std::int32_t primed = 0;

    bool IsContainer() const { return arrayFlag != 0 || static_cast<bool>(elements); }
  };

  // The root object is registered under its key and index beside the
  // stream's own version record ("VersionInfo", 98).
  ReadStreamProcess(DocumentResources* resources, MStreamable* root, const char* rootKey, std::int32_t rootIndex,
                    std::int32_t passThrough, std::int32_t format);
  ~ReadStreamProcess() override;
  ReadStreamProcess(const ReadStreamProcess&) = delete;
  ReadStreamProcess& operator=(const ReadStreamProcess&) = delete;

  // Reads the whole input; with a binary companion the binary form.
  void Read(VirtualFile& file, BinaryPDFSupport* binary = nullptr);
  std::int32_t Version() const { return versionInfo.version; }
  std::int32_t Format() const { return parameter2; }
  std::int32_t Depth() const { return depth_; }

  void StreamObjectWithDefault(MStreamable& object, const StreamKey& key, const StreamableDefault& defaults) override;
  void StreamObjectHolder(const AutoPtr<AutoRef<MStreamable>>& reference, const StreamKey& key) override;
  void StreamObjectContainer(const ObjectContainer& container, const StreamKey& key,
                             const ObjectFactory& factory) override;
  void StreamByteStringArray(const AutoPtr<VirtualContainer<Array<char>>>& container, const StreamKey& key) override;
  void StreamStringArray(const AutoPtr<VirtualContainer<Array<unsigned short>>>& container,
                         const StreamKey& key) override;
  void StreamBoolArray(const AutoPtr<VirtualContainer<bool>>& container, const StreamKey& key) override;
  void StreamRealArrayWithValue(const RealContainer& container, const StreamKey& key, Real value) override;
  void StreamRealArrayWithDefault(const RealContainer& container, const StreamKey& key,
                                  const RealContainer& defaults) override;
  void StreamRealContainer(const RealContainer& container, const StreamKey& key) override;
  void StreamIntContainer(const IntContainer& container, const StreamKey& key) override;
  void StreamEnumWithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) override;
  void StreamEnum(std::int32_t* value, const StreamKey& key) override;
  void StreamIntegerKind1WithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) override;
  void StreamIntegerKind1(std::int32_t* value, const StreamKey& key) override;
  void StreamIntegerKind0WithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) override;
  void StreamIntegerKind0(std::int32_t* value, const StreamKey& key) override;
  void StreamObject(MStreamable* object, const StreamKey& key) override;
  void StreamByteStringWithDefault(Array<char>& value, const StreamKey& key, const Array<char>& defaultValue) override;
  void StreamByteString(Array<char>& value, const StreamKey& key) override;
  void StreamStringWithDefault(Array<unsigned short>& value, const StreamKey& key,
                               const Array<unsigned short>& defaultValue) override;
  void StreamString(Array<unsigned short>& value, const StreamKey& key) override;
  void StreamCharacterWithDefault(unsigned short* value, const StreamKey& key, unsigned short defaultValue) override;
  void StreamCharacter(unsigned short* value, const StreamKey& key) override;
  void StreamBoolWithDefault(bool* value, const StreamKey& key, bool defaultValue) override;
  void StreamBool(bool* value, const StreamKey& key) override;
  void StreamRealWithDefault(Real* value, const StreamKey& key, Real defaultValue) override;
  void StreamReal(Real* value, const StreamKey& key) override;
  void StreamIntegerWithDefault(std::int32_t* value, const StreamKey& key, std::int32_t defaultValue) override;
  void StreamInteger(std::int32_t* value, const StreamKey& key) override;
  void StreamObjectList(const ObjectContainer& container, const StreamKey& key, const ObjectFactory& factory) override;
  void StreamText(const AutoPtr<VirtualContainer<unsigned short>>& container, const StreamKey& key) override;
  void StreamBytes(const AutoPtr<VirtualContainer<char>>& container, const StreamKey& key) override;
  void StreamResource(const AutoPtr<VirtualAutoResource>& adaptor,
                      const AutoPtr<VirtualContainer<VirtualSharedResource>>& container, const StreamKey& key,
                      const ObjectFactory& factory) override;

  // A run of a record's plain members (TXKPlainMembers.h), each registered
  // as its own operation would register it.
  void RegisterPlainRun(char* record, const PlainMember* members, std::int32_t count);
  // A resource handle member, registered as StreamResource registers one.
  void RegisterResource(const ResourceMember& member, const StreamKey& key);

private:
  MemberRecord& Register(const StreamKey& key, std::int32_t kind, bool isArray);
  MemberRecord& RegisterAny(const StreamKey& key, std::int32_t kind, bool isArray);
  MemberRecord& Begin(MemberRecord& m, std::int32_t kind, bool isArray);
  void OpenSlots(ScopeRecord& scope, std::int32_t index);
  ScopeRecord& Top() { return *top_; }
  // One scope fewer; the top follows.
  ScopeRecord& Leave() {
    --depth_;
    top_ = depth_ > 0 ? &scopes_[depth_ - 1] : nullptr;
    return scopes_[depth_];
  }
  // The holder record of a member of the top scope, borrowed on first use.
  MemberHolders& Holders(MemberRecord& member);
  // Empties a closed scope for its next use and takes its holders back.
  void Vacate(ScopeRecord& scope);
  void Push(bool arrayForm);
  void PushObject(MStreamable& object);
  void Pop();
  void PopChecked();
  bool RootComplete();
  MemberRecord* FindMember(const char* text, std::int32_t textLength, std::int32_t searchLength);
  void SkipValue(StreamReader& reader);
  void Skip(StreamReader& reader, bool arrayForm);
  bool CreateObject(AutoPtr<MStreamable>& result, VirtualFactory<MStreamable>& factory, StreamReader& reader);
  void ReadObjectValue(MemberRecord& member, StreamReader& reader);
  void ReadElement(StreamReader& reader);
  void ReadSingleValue(MemberRecord& member, const StreamToken& token);
  void ReadArrayValue(MemberRecord& member, StreamReader& reader);

  Array<ScopeRecord> scopes_;
  std::int32_t depth_ = 0;
  // The open scope, kept beside the depth (the scope records never move).
  ScopeRecord* top_ = nullptr;
  MemberHolders* freeHolders_ = nullptr;
  std::u16string tag_;
};

// The index a key written as digits names: its leading decimal digits, or
// -1 when the number does not fit in 32 bits.
std::int32_t KeyIndexOf(const char* text);

}  // namespace TXK
