/*
 * Finds font dictionaries in a font set by name, script and technology, and makes one when the set
 * has no match. Each lookup goes through Search, which answers an empty handle without a context;
 * FindFontDict widens the search step by step and then derives a dictionary under the requested
 * name. A synthetic style is resolved on top of the dictionary found, first by its suffixed name
 * and then by making the face. Dictionaries made here are kept in made_ for the life of the
 * retriever. The smart-quote settings are streamed at the end.
 */
#include "TXKYWFontDictRetriever.h"

#include "TXKException.h"
#include "TXKScriptTypes.h"
#include "TXKStream.h"
#include "TXKValueTypes.h"

#include "KWServices/KWServices.h"

namespace TXK {

using namespace Kux_T_NMT;

namespace {

constexpr std::int32_t kAnyType = 0x40000000;
constexpr std::int32_t kEngineNameBytes = 256;

KuxProc* DictTable() {
  KuxProc* t = GetTypewellFontDictProcs();
  if (!t) ThrowMissingInterface();
  return t;
}

// The engine's own 8-bit name of a dictionary (empty when it has none).
std::string DictName(const FontEngineHandle& dict) {
  if (dict.IsEmpty()) return std::string();
  char buffer[kEngineNameBytes] = {};
  std::int32_t written = 0;
  TypewellCall(DictTable(), TypewellFontDict::kGetFontName, dict.Get(), static_cast<void*>(buffer), kEngineNameBytes,
               std::int32_t(0), &written);
  // Ends the text even when the engine filled the whole buffer.
  buffer[kEngineNameBytes - 1] = '\0';
  return std::string(buffer);
}

// A name holder carrying an 8-bit name.
FontEngineHandle NameHolder(const std::string& name) {
  FontEngineHandle holder;
  holder.StoreAdopted(TypewellCreate(&GetTypewellFontDictProcs, TypewellFontDict::kFontValuesNew));
  if (!holder.IsEmpty())
    TypewellCall(DictTable(), TypewellFontDict::kFontValuesSetFontName, holder.Get(), name.c_str());
  return holder;
}

}  // namespace

std::string EngineFontName(const TypewellFontIdentifier& identifier) {
  char buffer[kEngineNameBytes];
  CopyUTF16AsBytes(identifier.name, buffer, kEngineNameBytes);
  return std::string(buffer);
}

TXKYWFontDictRetriever::TXKYWFontDictRetriever(YWObject context)
    : context_(context ? FontEngineHandle(context, false, &GetTypewellFontSetProcs) : FontEngineHandle()) {}

TXKYWFontDictRetriever::~TXKYWFontDictRetriever() = default;

FontEngineHandle TXKYWFontDictRetriever::Search(const char* name, std::int32_t engineScript, std::int32_t variant,
                                                std::int32_t technology) const {
  FontEngineHandle found;
  if (context_.IsEmpty()) return found;
  const CKuxTypewellFontSet set(context_.Get(), false);
  CKuxStringAtom foundName;
  TypewellFontSetFindFont(set, name, found, foundName, engineScript, variant, technology);
  return found;
}

void TXKYWFontDictRetriever::Register(const FontEngineHandle& made) { made_.Append(made); }

// Wraps the found dictionary under the requested name, so that its caller gets a font that answers
// to the name it asked for. Answers empty when the name holder or the substitute cannot be made.
FontEngineHandle TXKYWFontDictRetriever::Derive(const FontEngineHandle& found, const std::string& name) {
  const FontEngineHandle holder = NameHolder(name);
  FontEngineHandle derived;
  if (holder.IsEmpty()) return derived;
  derived.StoreAdopted(
      TypewellCreate(&GetTypewellFontDictProcs, TypewellFontDict::kNewSubstituteFont, found.Get(), holder.Get()));
  if (!derived.IsEmpty()) Register(derived);
  return derived;
}

void TXKYWFontDictRetriever::FindFontDict(FontEngineHandle& out, const TypewellFontIdentifier& identifier,
                                          bool* substituted, bool noFallback) {
  out = FontEngineHandle();
  if (substituted) *substituted = false;
  const std::string name = EngineFontName(identifier);
  const std::int32_t script = ScriptTypeToEngineScript(identifier.scriptType);
  const std::int32_t type = TypeToEngineTechnology(identifier.type);

  // The searches widen in order: variant 0, then variant 1, both with the requested type, then
  // variant 0 with kAnyType, and last variants 2 and 3, whose results are wrapped by Derive. The
  // first hit ends the chain.
  out = Search(name.c_str(), script, 0, type);
  if (out.IsEmpty()) out = Search(name.c_str(), script, 1, type);
  if (out.IsEmpty()) {
    // Set before the wider search, so it reports true for each later step, and also when
    // noFallback makes the call return with an empty out.
    if (substituted) *substituted = true;
    out = Search(name.c_str(), script, 0, kAnyType);
  }
  if (out.IsEmpty()) {
    if (noFallback) return;
    FontEngineHandle found = Search(name.c_str(), script, 2, type);
    if (!found.IsEmpty()) {
      out = Derive(found, name);
    } else {
      found = Search(name.c_str(), script, 3, type);
      if (!found.IsEmpty()) out = Derive(found, name);
    }
    if (out.IsEmpty()) throw ProgrammerException(kYWFontDictRetrieverSource, 219);
  }
  // The inner call passes noFallback as true, which skips this block there and so ends the
  // recursion after one level. Its null report pointer leaves the substitution answer of the outer
  // search as it was.
  if (identifier.synthetic != 0 && !noFallback) {
    TypewellFontIdentifier styled(identifier);
    const std::string styledName = SyntheticName(identifier.synthetic, name);
    styled.name.RemoveAll();
    // The unsigned type keeps bytes from 0x80 up as 0x80 to 0xFF; a signed char would be
    // sign-extended on the way to a wider unit.
    for (unsigned char c : styledName) styled.name.Append(c);
    FontEngineHandle face;
    FindFontDict(face, styled, nullptr, true);
    if (!face.IsEmpty()) {
      out = face;
    } else {
      FontEngineHandle made;
      // When no face can be made, out keeps the unstyled dictionary, so a missing synthetic face
      // is no error.
      MakeSyntheticFontDict(made, out, identifier.synthetic, identifier);
      if (!made.IsEmpty()) out = made;
    }
  }
}

std::string TXKYWFontDictRetriever::SyntheticName(std::int32_t style, const std::string& baseName) {
  switch (style) {
    case 0: return baseName;
    case 1: return baseName + "-VNKSynthItalic";
    case 2: return baseName + "-VNKSynthBold";
    case 3: return baseName + "-VNKSynthBoldItalic";
    default: return std::string();
  }
}

void TXKYWFontDictRetriever::MakeSyntheticFontDict(FontEngineHandle& out, const FontEngineHandle& given,
                                                   std::int32_t style, const TypewellFontIdentifier& identifier) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): given may be out, emptied next
  const FontEngineHandle base = given;
  out = FontEngineHandle();
  // The name starts from the dictionary's own engine name, which can differ from the one
  // requested. The suffix follows identifier.synthetic while the face number below follows style;
  // FindFontDict passes the same value for both.
  const std::string name = SyntheticName(identifier.synthetic, DictName(base));
  out =
      Search(name.c_str(), ScriptTypeToEngineScript(identifier.scriptType), 0, TypeToEngineTechnology(identifier.type));
  if (!out.IsEmpty() || base.IsEmpty()) return;
  const FontEngineHandle holder = NameHolder(name);
  // A style outside 1 to 3 is asked for as face 0.
  const std::int32_t face = style >= 1 && style <= 3 ? style : 0;
  FontEngineHandle made;
  made.StoreAdopted(TypewellCreate(&GetTypewellFontDictProcs, TypewellFontDict::kNewSyntheticFont, base.Get(), face,
                                   kAnyType, 0.0f, 0.0f, holder.Get()));
  if (made.IsEmpty()) return;
  Register(made);
  out = made;
}

void TXKYWFontDictRetriever::FindDefaultFontDict(FontEngineHandle& out, std::int32_t script) {
  // Searches without a name: the script first, then the default font the services name for it, and
  // last engine script for script type 0. Out may still be empty at the end.
  out = Search(nullptr, ScriptTypeToEngineScript(script), 2, kAnyType);
  if (!out.IsEmpty()) return;
  FontEngineHandle given;
  given.StoreAdopted(static_cast<YWObject>(KWServicesFontInfo::GetDefaultFont(ScriptTypeToServicesScript(script))));
  // Taken only when the engine accepts it (a count of our own).
  if (!given.IsEmpty()) out = FontEngineHandle(given.Get(), false);
  if (!out.IsEmpty()) return;
  out = Search(nullptr, ScriptTypeToEngineScript(0), 2, kAnyType);
}

void TXKYWFontDictRetriever::FindFontDictForFont(FontEngineHandle& out, const VirtualFont& font, bool* substituted) {
  out = FontEngineHandle();
  if (substituted) *substituted = false;
  // A font of another kind leaves out empty and substituted false.
  if (const auto* typewell = dynamic_cast<const TypewellFont*>(&font))
    FindFontDict(out, typewell->Identifier(), substituted, false);
}

AutoPtr<MCompositeFontConflictResolverCallback> TXKYWFontDictRetriever::GetConflictResolverCallback() const {
  return resolver_;
}

void TXKYWFontDictRetriever::SetConflictResolverCallback(
    const AutoPtr<MCompositeFontConflictResolverCallback>& callback) {
  if (&callback != &resolver_) resolver_ = callback;
}

// ---- smart quotes ----------------------------------------------------------------

void SmartQuoteInfo::Stream(TXK::Stream& stream) {
  if (stream.mode != 2) stream.StreamEnum(&language, StreamKey{"Language", 0, 2});
  stream.StreamCharacterWithDefault(&openDouble, StreamKey{"OpenDoubleQuote", 1, 2}, 0x22);
  stream.StreamCharacterWithDefault(&closeDouble, StreamKey{"CloseDoubleQuote", 2, 2}, 0x22);
  stream.StreamCharacterWithDefault(&openSingle, StreamKey{"OpenSingleQuote", 3, 2}, 0x27);
  stream.StreamCharacterWithDefault(&closeSingle, StreamKey{"CloseSingleQuote", 4, 2}, 0x27);
}

}  // namespace TXK
