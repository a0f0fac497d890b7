#include "TXKReadStreamProcess.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "TXKBinaryPDFSupport.h"
#include "TXKException.h"
#include "TXKPlainMembers.h"

namespace TXK {

namespace {

constexpr const char* kSourceFile = "..\\source\\TXKReadStreamProcess";

[[noreturn]] void Fail(std::int32_t line) { throw ParsingException(kSourceFile, line); }

enum Kind : std::int32_t {
  kInteger0 = 0,
  kInteger1 = 1,
  kEnum = 2,
  kInteger = 3,
  kReal = 4,
  kBool = 5,
  kString = 6,
  kByteString = 7,
  kCharacter = 8,
  kBytes = 9,
  kText = 10,
  kObject = 11,
  kHolder = 12,
  kResource = 13,
};

bool IsKind(const StreamToken& token, std::int32_t kind) { return token.kind == kind; }

// Two texts of one known length, eight bytes at a time; the last word
// overlaps the one before it rather than reading past either text.
inline std::uint64_t Word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline bool SameBytes(const char* a, const char* b, std::int32_t n) {
  if (n >= 8) {
    // Keys are mostly 8 to 24 bytes long: their first, last and middle
    // words cover them.
    std::uint64_t differ = (Word(a) ^ Word(b)) | (Word(a + n - 8) ^ Word(b + n - 8));
    if (n > 16) {
      differ |= Word(a + 8) ^ Word(b + 8);
      for (std::int32_t k = 16; k + 8 < n; k += 8) differ |= Word(a + k) ^ Word(b + k);
    }
    return differ == 0;
  }
  if (n >= 4) {
    std::uint32_t x0, y0, x1, y1;
    std::memcpy(&x0, a, 4);
    std::memcpy(&y0, b, 4);
    std::memcpy(&x1, a + n - 4, 4);
    std::memcpy(&y1, b + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  for (std::int32_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The token is the name given, as StreamToken::IsName answers, with the
// name's length known here.
template <std::size_t N>
inline bool IsNameOf(const StreamToken& t, const char (&name)[N]) {
  constexpr std::int32_t n = static_cast<std::int32_t>(N - 1);
  return t.kind == StreamToken::kName && t.bytes.Length() == n + 1 && SameBytes(t.Text(), name, n);
}

void AppendUtf16(std::u16string& out, const char* text) {
  for (const char* p = text; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
}

}  // namespace

std::int32_t KeyIndexOf(const char* text) {
  std::int64_t value = 0;
  const char* p = text;
  if (*p < '0' || *p > '9') return -1;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 0x7FFFFFFF) return -1;
  }
  return static_cast<std::int32_t>(value);
}

ReadStreamProcess::ReadStreamProcess(DocumentResources* resources, MStreamable* root, const char* rootKey,
                                     std::int32_t rootIndex, std::int32_t passThrough, std::int32_t format)
    : Stream(resources, 3, 0, passThrough, format), scopes_(kMaxScopes, 8, false) {
  Push(false);
  StreamObject(&versionInfo, StreamKey{"VersionInfo", 98, 4});
  if (root) StreamObject(root, StreamKey{rootKey, rootIndex, 2});
}

// The scopes go before the base; objects whose dictionary never closed
// hear nothing.
ReadStreamProcess::~ReadStreamProcess() {
  while (depth_ > 0) Vacate(Leave());
  scopes_.RemoveAll();
  while (freeHolders_) {
    MemberHolders* h = freeHolders_;
    freeHolders_ = h->next;
    delete h;
  }
}

ReadStreamProcess::MemberHolders& ReadStreamProcess::Holders(MemberRecord& member) {
  if (!member.holders) {
    MemberHolders* h = freeHolders_;
    if (h)
      freeHolders_ = h->next;
    else
      h = new MemberHolders();
    ScopeRecord& scope = Top();
    h->next = scope.lent;
    scope.lent = h;
    member.holders = h;
  }
  return *member.holders;
}

namespace {
// The bits of MemberHolders::given.
enum : std::uint32_t {
  kGivesCreationHolder = 1u << 0,
  kGivesObjects = 1u << 1,
  kGivesResources = 1u << 2,
  kGivesIntegers = 1u << 3,
  kGivesReals = 1u << 4,
  kGivesBooleans = 1u << 5,
  kGivesStrings = 1u << 6,
  kGivesByteStrings = 1u << 7,
  kGivesBytes = 1u << 8,
  kGivesText = 1u << 9,
  kGivesResourceHolder = 1u << 10,
  kGivesFactory = 1u << 11,
  kGivesResourceMember = 1u << 12,
};

// A handle left as a fresh one would be; an empty handle stays as it is.
template <class Handle>
void Drop(Handle& h) {
  if (h.Get() || !h.HasNullCounter()) h = Handle();
}

// Records the handles about to be given to a holder record.
inline ReadStreamProcess::MemberHolders& Given(ReadStreamProcess::MemberHolders& h, std::uint32_t bits) {
  h.given |= bits;
  return h;
}

// Releases every handle given to a holder record, in the order its
// destruction releases them. A handle not given since the last emptying
// is still a fresh one, which dropping leaves as it is.
void Empty(ReadStreamProcess::MemberHolders& h) {
  const std::uint32_t given = h.given;
  if (given & kGivesResourceMember) h.resource = ResourceMember();
  if (given & kGivesFactory) Drop(h.factory);
  if (given & kGivesResourceHolder) Drop(h.resourceHolder);
  if (given & kGivesText) Drop(h.text);
  if (given & kGivesBytes) Drop(h.bytes);
  if (given & kGivesByteStrings) Drop(h.byteStrings);
  if (given & kGivesStrings) Drop(h.strings);
  if (given & kGivesBooleans) Drop(h.booleans);
  if (given & kGivesReals) Drop(h.reals);
  if (given & kGivesIntegers) Drop(h.integers);
  if (given & kGivesResources) Drop(h.resources);
  if (given & kGivesObjects) Drop(h.objects);
  if (given & kGivesCreationHolder) Drop(h.creationHolder);
  h.given = 0;
}
}  // namespace

void ReadStreamProcess::Vacate(ScopeRecord& scope) {
  Drop(scope.elementFactory);
  Drop(scope.elements);
  scope.object = nullptr;
  scope.members.Resize(0);
  scope.arrayFlag = 0;
  scope.nextSearch = 0;
  while (scope.lent) {
    MemberHolders* h = scope.lent;
    scope.lent = h->next;
    Empty(*h);
    h->next = freeHolders_;
    freeHolders_ = h;
  }
}

// ---- registration

// A slot past those that held a record before: every slot up to it starts
// fresh (a buffer that grows keeps only the live ones).
void ReadStreamProcess::OpenSlots(ScopeRecord& scope, std::int32_t index) {
  auto& members = scope.members;
  const std::int32_t length = members.Length();
  members.Resize(index + 1);
  MemberRecord* fresh = members.Elements();
  for (std::int32_t i = length; i <= index; ++i) fresh[i] = MemberRecord();
  scope.primed = index + 1;
}

// The part of a registration every path shares: the member starts unread,
// and the present flag given just before it is taken and cleared.
[[gnu::always_inline]] inline ReadStreamProcess::MemberRecord& ReadStreamProcess::Begin(MemberRecord& m,
                                                                                        std::int32_t kind,
                                                                                        bool isArray) {
  bool* present = currentFlag;
  m.target = nullptr;
  m.object = nullptr;
  m.kind = kind;
  m.isArray = isArray ? 1 : 0;
  m.present = present;
  m.satisfied = isArray || present || kind == kBytes || kind == kText || kind == kHolder || kind == kResource;
  m.state = kRegistered;
  if (present) *present = false;
  currentFlag = nullptr;
  return m;
}

// Every registration passes here, once per member of every object read,
// kept inline in the stream operations: the next slot in order that held
// the same key before is filled here, anything else out of line.
[[gnu::always_inline]] inline ReadStreamProcess::MemberRecord& ReadStreamProcess::Register(const StreamKey& key,
                                                                                           std::int32_t kind,
                                                                                           bool isArray) {
  ScopeRecord* scope = top_;
  // A negative index fails the first test as a large unsigned one.
  if (!scope || static_cast<std::uint32_t>(key.id) >= static_cast<std::uint32_t>(scope->primed) ||
      key.id != scope->members.Length() || !key.name || scope->members.Elements()[key.id].key != key.name) [[unlikely]]
    return RegisterAny(key, kind, isArray);
  auto& members = scope->members;
  members.OpenWithinRoom(key.id + 1);
  MemberRecord& m = members[key.id];
  m.holders = nullptr;
  return Begin(m, kind, isArray);
}

[[gnu::noinline]] ReadStreamProcess::MemberRecord& ReadStreamProcess::RegisterAny(const StreamKey& key,
                                                                                  std::int32_t kind, bool isArray) {
  if (key.id < 0 || key.id >= kMaxMemberIndex || depth_ == 0 || !top_) [[unlikely]]
    throw ProgrammerException(kSourceFile, 1190);
  ScopeRecord& scope = Top();
  auto& members = scope.members;
  const std::int32_t length = members.Length();
  MemberHolders* holders = nullptr;
  if (key.id >= scope.primed) [[unlikely]] {
    OpenSlots(scope, key.id);
  } else if (length <= key.id) {
    // Within the room the slots held before. Members mostly register in
    // index order: the gap is usually empty.
    members.Resize(key.id + 1);
    MemberRecord* fresh = members.Elements();
    for (std::int32_t i = length; i < key.id; ++i) fresh[i] = MemberRecord();
  } else if (members[key.id].holders) {
    // A member registered again starts afresh; its holder record stays lent
    // to this scope, emptied.
    holders = members[key.id].holders;
    Empty(*holders);
  }
  MemberRecord& m = members[key.id];
  const char* name = key.name ? key.name : "";
  // Key names are the classes' constant texts: the same text at the same
  // slot keeps its length.
  if (m.key != name) m.keyLength = static_cast<std::int32_t>(std::strlen(name));
  m.holders = holders;
  m.key = name;
  return Begin(m, kind, isArray);
}

// The plain kinds are the member kinds of their operations.
static_assert(std::int32_t{kPlainEnum} == std::int32_t{kEnum} &&
              std::int32_t{kPlainInteger} == std::int32_t{kInteger} &&
              std::int32_t{kPlainReal} == std::int32_t{kReal} && std::int32_t{kPlainBool} == std::int32_t{kBool});

// Members arriving in index order at slots that held a record before are
// written whole here (a key's length is its text's, whoever measured it);
// from the first that does not, each goes the way of its own operation,
// which takes the present flag from currentFlag.
void ReadStreamProcess::RegisterPlainRun(char* record, const PlainMember* members, std::int32_t count) {
  const PlainMember* p = members;
  const PlainMember* const end = members + count;
  if (ScopeRecord* scope = top_) {
    MemberTable& table = scope->members;
    MemberRecord* slots = table.Elements();
    std::int32_t id = table.Length();
    const std::int32_t room = scope->primed - id;
    const PlainMember* const primedEnd = room <= 0 ? p : room < count ? p + room : end;
    for (; p != primedEnd && p->key.id == id; ++p, ++id) {
      bool* present = reinterpret_cast<bool*>(record + p->flag);
      MemberRecord& m = slots[id];
      m.target = record + p->value;
      m.object = nullptr;
      m.holders = nullptr;
      m.key = p->key.name;
      m.kind = p->kind;
      m.isArray = 0;
      m.present = present;
      m.satisfied = 1;
      m.state = kRegistered;
      m.keyLength = p->keyLength;
      *present = false;
    }
    table.OpenWithinRoom(id);
    currentFlag = nullptr;
  }
  for (; p != end; ++p) {
    currentFlag = reinterpret_cast<bool*>(record + p->flag);
    Register(p->key, p->kind, false).target = record + p->value;
  }
}

void ReadStreamProcess::RegisterResource(const ResourceMember& member, const StreamKey& key) {
  MemberRecord& m = Register(key, kResource, false);
  Given(Holders(m), kGivesResourceMember).resource = member;
}

bool TakesResourceMembers(const Stream& stream) { return typeid(stream) == typeid(ReadStreamProcess); }

void RegisterResourceMember(Stream& stream, const ResourceMember& member, const StreamKey& key) {
  static_cast<ReadStreamProcess&>(stream).RegisterResource(member, key);
}

bool TakesPlainMembersInRuns(const Stream& stream) {
  // Exactly the reading process: a class derived from it may take its
  // members its own way.
  return typeid(stream) == typeid(ReadStreamProcess) && stream.mode != 2;
}

void RegisterPlainMembers(Stream& stream, void* record, const PlainMember* members, std::int32_t count) {
  static_cast<ReadStreamProcess&>(stream).RegisterPlainRun(static_cast<char*>(record), members, count);
}

void ReadStreamProcess::StreamObjectWithDefault(MStreamable& object, const StreamKey& key,
                                                const StreamableDefault& defaults) {
  defaults.ResetToDefault(object);
  StreamObject(&object, key);
  Top().members[key.id].satisfied = 1;
}

void ReadStreamProcess::StreamObjectHolder(const AutoPtr<AutoRef<MStreamable>>& reference, const StreamKey& key) {
  MemberRecord& m = Register(key, kHolder, false);
  Given(Holders(m), kGivesCreationHolder).creationHolder = reference;
  if (reference) reference->Prepare();
}

void ReadStreamProcess::StreamObjectContainer(const ObjectContainer& container, const StreamKey& key,
                                              const ObjectFactory& factory) {
  MemberRecord& m = Register(key, kObject, true);
  Given(Holders(m), kGivesObjects).objects = container;
  Given(Holders(m), kGivesFactory).factory = factory;
}

void ReadStreamProcess::StreamObjectList(const ObjectContainer& container, const StreamKey& key,
                                         const ObjectFactory& factory) {
  MemberRecord& m = Register(key, kHolder, true);
  Given(Holders(m), kGivesObjects).objects = container;
  Given(Holders(m), kGivesFactory).factory = factory;
}

void ReadStreamProcess::StreamByteStringArray(const AutoPtr<VirtualContainer<Array<char>>>& container,
                                              const StreamKey& key) {
  Given(Holders(Register(key, kByteString, true)), kGivesByteStrings).byteStrings = container;
}

void ReadStreamProcess::StreamStringArray(const AutoPtr<VirtualContainer<Array<unsigned short>>>& container,
                                          const StreamKey& key) {
  Given(Holders(Register(key, kString, true)), kGivesStrings).strings = container;
}

void ReadStreamProcess::StreamBoolArray(const AutoPtr<VirtualContainer<bool>>& container, const StreamKey& key) {
  Given(Holders(Register(key, kBool, true)), kGivesBooleans).booleans = container;
}

void ReadStreamProcess::StreamRealArrayWithValue(const RealContainer& container, const StreamKey& key, Real) {
  StreamRealContainer(container, key);
}

void ReadStreamProcess::StreamRealArrayWithDefault(const RealContainer& container, const StreamKey& key,
                                                   const RealContainer& defaults) {
  if (container) {
    container->Clear(1);
    if (defaults) {
      AutoPtr<VirtualIterator<Real>> to = container->NewIterator();
      for (AutoPtr<VirtualIterator<Real>> from = defaults->NewIterator(); from->More(); from->Next()) {
        to->Insert(from->Current());
        to->Next();
      }
    }
  }
  StreamRealContainer(container, key);
  Top().members[key.id].satisfied = 1;
}

void ReadStreamProcess::StreamRealContainer(const RealContainer& container, const StreamKey& key) {
  Given(Holders(Register(key, kReal, true)), kGivesReals).reals = container;
}

void ReadStreamProcess::StreamIntContainer(const IntContainer& container, const StreamKey& key) {
  Given(Holders(Register(key, kInteger, true)), kGivesIntegers).integers = container;
}

#define TXK_SCALAR(Name, Type, KindCode) \
  void ReadStreamProcess::Name(Type* value, const StreamKey& key) { Register(key, KindCode, false).target = value; } \
  void ReadStreamProcess::Name##WithDefault(Type* value, const StreamKey& key, Type defaultValue) { \
    Name(value, key); \
    *value = defaultValue; \
    Top().members[key.id].satisfied = 1; \
  }
TXK_SCALAR(StreamEnum, std::int32_t, kEnum)
TXK_SCALAR(StreamIntegerKind1, std::int32_t, kInteger1)
TXK_SCALAR(StreamIntegerKind0, std::int32_t, kInteger0)
TXK_SCALAR(StreamCharacter, unsigned short, kCharacter)
TXK_SCALAR(StreamBool, bool, kBool)
TXK_SCALAR(StreamReal, Real, kReal)
TXK_SCALAR(StreamInteger, std::int32_t, kInteger)
#undef TXK_SCALAR

void ReadStreamProcess::StreamObject(MStreamable* object, const StreamKey& key) {
  Register(key, kObject, false).object = object;
}

void ReadStreamProcess::StreamByteString(Array<char>& value, const StreamKey& key) {
  Register(key, kByteString, false).target = &value;
}

void ReadStreamProcess::StreamByteStringWithDefault(Array<char>& value, const StreamKey& key,
                                                    const Array<char>& defaultValue) {
  StreamByteString(value, key);
  value = defaultValue;
  Top().members[key.id].satisfied = 1;
}

void ReadStreamProcess::StreamString(Array<unsigned short>& value, const StreamKey& key) {
  Register(key, kString, false).target = &value;
}

void ReadStreamProcess::StreamStringWithDefault(Array<unsigned short>& value, const StreamKey& key,
                                                const Array<unsigned short>& defaultValue) {
  StreamString(value, key);
  value = defaultValue;
  Top().members[key.id].satisfied = 1;
}

void ReadStreamProcess::StreamText(const AutoPtr<VirtualContainer<unsigned short>>& container, const StreamKey& key) {
  Given(Holders(Register(key, kText, false)), kGivesText).text = container;
}

void ReadStreamProcess::StreamBytes(const AutoPtr<VirtualContainer<char>>& container, const StreamKey& key) {
  Given(Holders(Register(key, kBytes, false)), kGivesBytes).bytes = container;
}

void ReadStreamProcess::StreamResource(const AutoPtr<VirtualAutoResource>& adaptor,
                                       const AutoPtr<VirtualContainer<VirtualSharedResource>>& container,
                                       const StreamKey& key, const ObjectFactory& factory) {
  if (adaptor) adaptor->Clear();
  MemberRecord& m = Register(key, kResource, false);
  Given(Holders(m), kGivesResourceHolder).resourceHolder = adaptor;
  Given(Holders(m), kGivesResources).resources = container;
  // The private-copy reference is taken when a dictionary value comes.
  Given(Holders(m), kGivesFactory).factory = factory;
}

// ---- scopes

void ReadStreamProcess::Push(bool arrayForm) {
  if (depth_ >= kMaxScopes) Fail(arrayForm ? 1109 : 1097);
  if (depth_ == scopes_.Length()) scopes_.Append(ScopeRecord());
  ++depth_;
  top_ = &scopes_[depth_ - 1];
  if (arrayForm) Top().arrayFlag = 1;
}

void ReadStreamProcess::PushObject(MStreamable& object) {
  Push(false);
  object.PrepareToStream();
  object.Stream(*this);
  Top().object = &object;
}

void ReadStreamProcess::Pop() {
  MStreamable* object = Top().object;
  if (object) {
    if (resources) object->SetStreamContext(reinterpret_cast<std::intptr_t>(resources));
    object->AfterStream();
  }
  Vacate(Leave());
}

void ReadStreamProcess::PopChecked() {
  const auto& members = Top().members;
  for (std::int32_t i = 0; i < members.Length(); ++i)
    if (members[i].state != kFree && !members[i].satisfied) Fail(1512);
  Vacate(Leave());
}

bool ReadStreamProcess::RootComplete() {
  const auto& members = Top().members;
  for (std::int32_t i = 0; i < members.Length(); ++i)
    if (i != 98 && members[i].state == kRegistered) return false;
  return true;
}

// ---- skipping

void ReadStreamProcess::SkipValue(StreamReader& reader) {
  if (!reader.ReadToken()) return;
  const StreamToken& t = reader.Token();
  if (IsKind(t, StreamToken::kArrayBegin)) {
    Push(true);
    Skip(reader, true);
  } else if (IsKind(t, StreamToken::kDictionaryBegin)) {
    Push(false);
    Skip(reader, false);
  }
}

void ReadStreamProcess::Skip(StreamReader& reader, bool arrayForm) {
  const std::int32_t depth = depth_;
  for (;;) {
    if (!reader.ReadToken()) Fail(804);
    const StreamToken& t = reader.Token();
    if (IsKind(t, StreamToken::kDictionaryEnd)) {
      PopChecked();
      if (depth_ >= depth) continue;
      if (arrayForm) Fail(814);
      return;
    }
    if (IsKind(t, StreamToken::kArrayEnd)) {
      if (!Top().IsContainer()) Fail(822);
      PopChecked();
      if (depth_ >= depth) continue;
      if (!arrayForm) Fail(831);
      return;
    }
    // Inside a skipped dictionary a token is a key with a value after it.
    const bool inArray = Top().IsContainer();
    if (!inArray && !reader.ReadToken()) Fail(804);
    const StreamToken& value = reader.Token();
    if (IsKind(value, StreamToken::kArrayBegin)) {
      Push(true);
    } else if (IsKind(value, StreamToken::kDictionaryBegin)) {
      Push(false);
    }
  }
}

// ---- objects

bool ReadStreamProcess::CreateObject(AutoPtr<MStreamable>& result, VirtualFactory<MStreamable>& factory,
                                     StreamReader& reader) {
  // The tag's text goes into one buffer the process keeps.
  tag_.clear();
  if (factory.IsCreatedFromStreamTag() && reader.ReadToken()) {
    const StreamToken& t = reader.Token();
    if (IsNameOf(t, "99") || IsNameOf(t, "StreamTag")) {
      if (!reader.ReadToken() || !IsKind(reader.Token(), StreamToken::kName)) Fail(757);
      if (std::strcmp(reader.Token().Text(), "Null") != 0) AppendUtf16(tag_, reader.Token().Text());
    } else {
      reader.UnreadToken();
    }
  }
  bool readIt = true;
  result = AutoPtr<MStreamable>();
  if (!tag_.empty()) {
    result = factory.CreateFromStreamTag(tag_);
    if (!result) readIt = false;
  }
  if (!result) result = factory.Create();
  return readIt;
}

void ReadStreamProcess::ReadObjectValue(MemberRecord& member, StreamReader& reader) {
  if (member.kind == kObject) {
    if (!member.object || member.isArray) {
      Push(false);
      Skip(reader, false);
      return;
    }
    PushObject(*member.object);
    return;
  }
  // Holders and resources: the creation holder makes and keeps the object;
  // a resource's is its private-copy reference.
  MemberHolders* h = member.holders;
  if (member.kind == kResource && h && !(h->given & kGivesCreationHolder)) {
    if (h->resource.ops && !h->resourceHolder)
      Given(*h, kGivesResourceHolder).resourceHolder = h->resource.ops->adaptor(h->resource.handle, h->resource.set);
    if (h->resourceHolder) Given(*h, kGivesCreationHolder).creationHolder = h->resourceHolder->PrivateCopyRef();
  }
  AutoRef<MStreamable>* holder = h ? h->creationHolder.Get() : nullptr;
  ObjectFactory factory = holder ? holder->GetFactory() : ObjectFactory();
  AutoPtr<MStreamable> created;
  const bool readIt = factory && CreateObject(created, *factory, reader);
  if (holder) holder->Assign(created);
  // A holder that refused the object (another kind) stays empty.
  MStreamable* object = holder ? const_cast<MStreamable*>(holder->Get()) : nullptr;
  if (readIt && object) {
    member.object = object;
    PushObject(*object);
    return;
  }
  Push(false);
  Skip(reader, false);
}

void ReadStreamProcess::ReadElement(StreamReader& reader) {
  ScopeRecord& scope = Top();
  AutoPtr<MStreamable> created;
  const bool readIt = scope.elementFactory && CreateObject(created, *scope.elementFactory, reader);
  if (readIt && created && scope.elements) {
    AutoPtr<VirtualIterator<MStreamable>> elements = scope.elements;
    elements->InsertHandle(created);
    // A container that refused the element has nothing at its end.
    if (elements->More()) {
      PushObject(elements->CurrentForWrite());
      return;
    }
  }
  Push(false);
  Skip(reader, false);
}

namespace {
// The rest of a member search, from the member after the expected one all
// the way round; kept out of line so the common case stays small. A
// negative length is measured up to the text's first NUL.
[[gnu::noinline]] ReadStreamProcess::MemberRecord* SearchMembers(ReadStreamProcess::ScopeRecord& scope,
                                                                 const char* text, std::int32_t length,
                                                                 std::int32_t i) {
  auto& members = scope.members;
  const std::int32_t n = members.Length();
  // The text up to its first NUL, as a key compares: the expected member
  // is looked at again by that length (the quick check took the token's).
  if (length < 0) length = static_cast<std::int32_t>(std::strlen(text));
  for (std::int32_t k = 0; k < n; ++k, i = i + 1 < n ? i + 1 : 0) {
    const char* key = members[i].key;
    if (key && members[i].keyLength == length && SameBytes(key, text, length)) {
      scope.nextSearch = i + 1;
      return &members[i];
    }
  }
  return nullptr;
}
}  // namespace

// Once per key of the input: kept inline in the main loop. The key is the
// length bytes at text, followed by a byte that is not a digit; the full
// search measures the text up to its NUL when its length is negative.
[[gnu::always_inline]] inline ReadStreamProcess::MemberRecord* ReadStreamProcess::FindMember(
    const char* text, std::int32_t textLength, std::int32_t searchLength) {
  ScopeRecord& scope = Top();
  auto& members = scope.members;
  if (text[0] >= '0' && text[0] <= '9') [[unlikely]] {
    const std::int32_t index = KeyIndexOf(text);
    if (index < 0) return nullptr;
    if (index < members.Length()) return &members[index];
  }
  const std::int32_t n = members.Length();
  if (n == 0) [[unlikely]]
    return nullptr;
  const std::int32_t i = scope.nextSearch < n ? scope.nextSearch : 0;
  // Keys mostly arrive in member order, so the member after the one found
  // last is nearly always the one: the lengths first, then the texts a word
  // at a time.
  const MemberRecord& e = members[i];
  if (e.keyLength == textLength && e.key && SameBytes(e.key, text, textLength)) [[likely]] {
    scope.nextSearch = i + 1;
    return &members[i];
  }
  return SearchMembers(scope, text, searchLength, i);
}

// ---- values

void ReadStreamProcess::ReadSingleValue(MemberRecord& m, const StreamToken& t) {
  switch (m.kind) {
    case kInteger0:
    case kInteger1:
    case kEnum:
    case kInteger:
      // A value of the member's own kind is taken directly; the conversions
      // and the failures are the token's.
      *static_cast<std::int32_t*>(m.target) = IsKind(t, StreamToken::kInteger) ? t.integer : t.GetInteger();
      return;
    case kReal: *static_cast<Real*>(m.target) = IsKind(t, StreamToken::kReal) ? t.real : t.GetReal(); return;
    case kBool: *static_cast<bool*>(m.target) = IsKind(t, StreamToken::kBoolean) ? t.boolean : t.GetBoolean(); return;
    case kString: *static_cast<Array<unsigned short>*>(m.target) = t.GetUnicodeString(); return;
    case kByteString: *static_cast<Array<char>*>(m.target) = t.GetByteString(); return;
    case kCharacter: {
      const Array<unsigned short> text = t.GetUnicodeString();
      if (text.Length() != 1) Fail(1453);
      *static_cast<unsigned short*>(m.target) = text[0];
      return;
    }
    case kBytes:
      if (m.holders && m.holders->bytes)
        t.WriteByteStringTo(m.holders->bytes);
      else
        (void)t.GetByteString();
      return;
    case kText:
      if (m.holders && m.holders->text)
        t.WriteUnicodeStringTo(m.holders->text);
      else
        (void)t.GetUnicodeString();
      return;
    case kResource: {
      MemberHolders* h = m.holders;
      const ResourceMember* typed = h && h->resource.ops ? &h->resource : nullptr;
      if (IsNameOf(t, "nil")) {
        if (typed)
          typed->ops->clear(typed->handle);
        else if (h && h->resourceHolder)
          h->resourceHolder->Clear();
        return;
      }
      const std::int32_t n = t.GetInteger();
      if (typed) {
        typed->ops->bindIndex(typed->handle, typed->set, n);
        return;
      }
      if (!h || !h->resourceHolder || !h->resources) return;
      // An index outside the entries leaves the iterator at the end, where
      // nothing is bound.
      AutoPtr<VirtualIterator<VirtualSharedResource>> it = h->resources->NewIterator();
      if (n < 0) {
        it->ToEnd();
      } else {
        for (std::int32_t i = 0; i < n && it->More(); ++i) it->Next();
      }
      h->resourceHolder->BindToEntry(it, AutoPtr<MStreamable>(), -1, 0, false);
      return;
    }
    default: Fail(1468);
  }
}

void ReadStreamProcess::ReadArrayValue(MemberRecord& m, StreamReader& reader) {
  if (!m.holders) Fail(1319);
  MemberHolders& h = *m.holders;
  auto fill = [&](auto& container, auto convert) {
    if (!container) Fail(1319);
    container->Clear(1);
    auto it = container->NewIterator();
    while (reader.ReadToken()) {
      const StreamToken& t = reader.Token();
      if (IsKind(t, StreamToken::kArrayEnd)) return;
      it->Insert(convert(t));
      it->Next();
    }
  };
  switch (m.kind) {
    case kInteger0:
    case kInteger1:
    case kEnum:
    case kInteger: fill(h.integers, [](const StreamToken& t) { return t.GetInteger(); }); return;
    case kReal: fill(h.reals, [](const StreamToken& t) { return t.GetReal(); }); return;
    case kBool: fill(h.booleans, [](const StreamToken& t) { return t.GetBoolean(); }); return;
    case kString: fill(h.strings, [](const StreamToken& t) { return t.GetUnicodeString(); }); return;
    case kByteString: fill(h.byteStrings, [](const StreamToken& t) { return t.GetByteString(); }); return;
    default: Fail(1319);
  }
}

// ---- the main loop

void ReadStreamProcess::Read(VirtualFile& file, BinaryPDFSupport* binary) {
  if (binary) parameter2 = 2;
  // The text form reads each token that may be a key without copying a
  // name that lies in its block.
  TextPDFReader* text = parameter2 == 2 && binary ? nullptr : new TextPDFReader(file);
  AutoPtr<StreamReader> reader(text ? static_cast<StreamReader*>(text)
                                    : static_cast<StreamReader*>(new BinaryPDFReader(file, *binary)));
  StreamReader& r = *reader;
  // The input's outermost dictionary is the root scope's own.
  if (r.ReadToken() && !IsKind(r.Token(), StreamToken::kDictionaryBegin)) r.UnreadToken();
  while (depth_ > 0 && (text ? text->ReadKeyToken() : r.ReadToken())) {
    const StreamToken& t = r.Token();
    // Most tokens here are keys: the other kinds are told apart after.
    bool dictionaryKey = false;
    if (!IsKind(t, StreamToken::kName)) [[unlikely]] {
      if (IsKind(t, StreamToken::kNone)) break;
      if (IsKind(t, StreamToken::kDictionaryEnd)) {
        Pop();
        if (depth_ == 0) return;
        if (depth_ == 1 && RootComplete()) return;
        ScopeRecord& top = Top();
        if (top.elements && top.elements->More()) top.elements->Next();
        continue;
      }
      if (IsKind(t, StreamToken::kArrayEnd)) {
        if (!Top().IsContainer()) Fail(576);
        Pop();
        continue;
      }
      dictionaryKey = IsKind(t, StreamToken::kDictionaryBegin);
      if (dictionaryKey && Top().IsContainer()) {
        ReadElement(r);
        continue;
      }
      if (!dictionaryKey) Fail(610);
    }
    MemberRecord* found;
    if (dictionaryKey)
      found = FindMember("", 0, 0);
    else if (text)
      // A text-form name holds no NUL: its length is the search's too.
      found = FindMember(text->KeyText(), text->KeyLength(), text->KeyLength());
    else
      found = FindMember(t.Text(), t.bytes.Length() - 1, -1);
    if (!found || found->state == kFree) {
      if (dictionaryKey) {
        Push(false);
        Skip(r, false);
      } else {
        SkipValue(r);
      }
      continue;
    }
    // Registration may move the records: the member is found again by
    // position after the value has been taken.
    MemberRecord& m = *found;
    bool* present = m.present;
    if (dictionaryKey) {
      if (m.isArray) Fail(674);
      m.state = kRead;
      if (present) *present = true;
      ReadObjectValue(m, r);
      continue;
    }
    if (!r.ReadToken()) break;
    const StreamToken& v = r.Token();
    if (IsKind(v, StreamToken::kArrayBegin)) {
      if (!m.isArray) Fail(681);
      m.state = kRead;
      if (present) *present = true;
      if (m.kind == kObject || m.kind == kHolder) {
        const ObjectContainer container = m.holders ? m.holders->objects : ObjectContainer();
        const ObjectFactory factory = m.holders ? m.holders->factory : ObjectFactory();
        if (!container) {
          Push(true);
          Skip(r, true);
          continue;
        }
        container->Clear(1);
        Push(false);
        Top().elements = container->NewIterator();
        Top().elementFactory = factory;
        continue;
      }
      ReadArrayValue(m, r);
      continue;
    }
    if (IsKind(v, StreamToken::kDictionaryBegin)) {
      if (m.isArray) Fail(674);
      m.state = kRead;
      if (present) *present = true;
      ReadObjectValue(m, r);
      continue;
    }
    if (Top().IsContainer()) Fail(704);
    // A plain value for an array member has no target to go to.
    if (m.isArray) Fail(674);
    // Most values are tokens of their member's own kind: stored here, the
    // rest through the conversions.
    if (m.kind <= kInteger && IsKind(v, StreamToken::kInteger))
      *static_cast<std::int32_t*>(m.target) = v.integer;
    else if (m.kind == kReal && IsKind(v, StreamToken::kReal))
      *static_cast<Real*>(m.target) = v.real;
    else if (m.kind == kBool && IsKind(v, StreamToken::kBoolean))
      *static_cast<bool*>(m.target) = v.boolean;
    else
      ReadSingleValue(m, v);
    m.state = kRead;
    if (present) *present = true;
  }
}

}  // namespace TXK
