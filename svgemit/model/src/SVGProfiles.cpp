/*
 * Keeps a table of five known SVG profiles and matches a document's own identifier against it, to
 * fill in texts the document leaves out. The manager builds the table in Initialize and frees it
 * in Terminate; outside that span lookups give null, and the identifier code copes with that. Five
 * text slots in a fixed order (public id, system id, namespace, version, base profile) tie
 * together the table rows, the constructors, Slot and the getters.
 */
#include "svgmodel/SVGProfiles.h"

#include <cstring>
#include <new>

using KUX_NS::CKuxStringAtom;

namespace {

const char* const kEmpty = "";

// Null counts as empty text, since strcmp must not be given null.
bool Same(const char* a, const char* b) { return std::strcmp(a ? a : kEmpty, b ? b : kEmpty) == 0; }

class SVGProfileIdentifierManager : public KUX_NS::LazyTerminate {
public:
  bool Initialize() override {
    // Cleared first so that, if a constructor below throws, Terminate deletes the entries made so
    // far and meets null for the rest.
    for (auto*& p : profiles_) p = nullptr;
    try {
      // The row numbers are the indexes GetProfileIndex returns, so reordering rows means changing
      // its version tests too.
      static const char* const kTable[5][5] = {
          {"-//W3C//DTD SVG 1.0//EN", "http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd", kSVGNamespace, "1.0",
           ""},
          {"-//W3C//DTD SVG 1.1//EN", "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd", kSVGNamespace, "1.1", ""},
          {"-//W3C//DTD SVG 1.1 Basic//EN", "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-basic.dtd", kSVGNamespace,
           "1.1", "basic"},
          {"-//W3C//DTD SVG 1.1 Tiny//EN", "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11-tiny.dtd", kSVGNamespace,
           "1.1", "tiny"},
          {"", "", kSVGNamespace, "1.2", "tiny"}};
      for (int i = 0; i < 5; ++i) {
        const char* const* t = kTable[i];
        profiles_[i] = new SVGProfileIdentifier(t[0], t[1], t[2], t[3], t[4]);
      }
    } catch (...) {
      Terminate();
      return false;
    }
    // Set last, so Get never hands out an entry of a half-built table.
    initialised_ = true;
    return true;
  }

  void Terminate() override {
    initialised_ = false;
    for (auto*& p : profiles_) {
      delete p;
      p = nullptr;
    }
  }

  // The manager keeps ownership; a pointer from here is dead after Terminate.
  SVGProfileIdentifier* Get(int32_t i) const { return initialised_ && i >= 0 && i < 5 ? profiles_[i] : nullptr; }
  bool Built() const { return initialised_; }

private:
  SVGProfileIdentifier* profiles_[5] = {};
  bool initialised_ = false;
};

SVGProfileIdentifierManager gProfileManager;

}  // namespace

SVGProfileIdentifier* SVGProfiles::Profile(int32_t index) { return gProfileManager.Get(index); }
bool SVGProfiles::TableBuilt() { return gProfileManager.Built(); }

// Maps a key to its place in texts_, or to -1 for an unknown key, which the key-list constructor
// skips.
int SVGProfileIdentifier::Slot(int32_t key) {
  switch (key) {
    case kPublicId: return 0;
    case kSystemId: return 1;
    case kNamespace: return 2;
    case kVersion: return 3;
    case kBaseProfile: return 4;
    default: return -1;
  }
}

SVGProfileIdentifier::SVGProfileIdentifier(const char* publicId, const char* systemId, const char* ns,
                                           const char* version, const char* baseProfile) {
  const char* t[5] = {publicId, systemId, ns, version, baseProfile};
  try {
    for (int i = 0; i < 5; ++i) texts_[i] = new CKuxStringAtom(t[i] ? t[i] : kEmpty);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the atoms are freed
    // here. Slots not yet filled must be null for this.
    for (int i = 4; i >= 0; --i) delete texts_[i];
    throw;
  }
}

// Every slot starts as empty text, so keys that are not given read as empty. If a key is repeated,
// the last text wins.
SVGProfileIdentifier::SVGProfileIdentifier(const int32_t* keys, const char* const* texts, int32_t count) {
  try {
    for (auto*& t : texts_) t = new CKuxStringAtom(kEmpty);
    if (keys && texts) {
      for (int32_t i = 0; i < count; ++i) {
        const int slot = Slot(keys[i]);
        if (slot >= 0) texts_[slot]->Assign(texts[i] ? texts[i] : kEmpty);
      }
    }
  } catch (...) {
    for (int i = 4; i >= 0; --i) delete texts_[i];
    throw;
  }
}

SVGProfileIdentifier::~SVGProfileIdentifier() {
  for (int i = 4; i >= 0; --i) delete texts_[i];
}

// Looks for the public id first and falls back on version and base profile: no public id with
// version "1.1" and base "basic" gives 2. Anything unrecognised counts as 1, plain SVG 1.1. The
// answer is stored in index, so later calls skip the search.
int32_t SVGProfileIdentifier::GetProfileIndex() {
  if (index >= 0) return index;
  int32_t result = -1;
  const char* own = texts_[0] ? texts_[0]->c_str() : kEmpty;
  for (int32_t i = 0; i < 5 && result < 0; ++i) {
    SVGProfileIdentifier* p = SVGProfiles::Profile(i);
    if (!p) continue;
    const char* pub = p->texts_[0]->c_str();
    // Empty table ids are passed over; otherwise the last row, which has none, would match an
    // identifier without a public id.
    if (pub && *pub && Same(pub, own)) result = i;
  }
  if (result < 0) {
    const char* version = texts_[3] ? texts_[3]->c_str() : kEmpty;
    const char* base = texts_[4] ? texts_[4]->c_str() : kEmpty;
    if (Same(version, "1.2") && Same(base, "tiny"))
      result = 4;
    else if (Same(version, "1.1") && Same(base, "tiny"))
      result = 3;
    else if (Same(version, "1.1") && Same(base, "basic"))
      result = 2;
    else if (Same(version, "1.0"))
      result = 0;
    else
      result = 1;
  }
  index = result;
  return index;
}

// The identifier's own text wins, and the table is asked only if that is empty and useDefault is
// set. The result is never null, and it points into text held by an identifier, so it must not be
// freed.
const char* SVGProfileIdentifier::Text(int slot, bool useDefault) {
  const char* own = texts_[slot] && texts_[slot]->c_str() ? texts_[slot]->c_str() : kEmpty;
  if (!useDefault || *own) return own;
  SVGProfileIdentifier* p = SVGProfiles::Profile(GetProfileIndex());
  // A table entry can find itself here, and its own text is already known to be empty.
  if (!p || p == this) return own;
  const char* t = p->texts_[slot]->c_str();
  return t ? t : kEmpty;
}

const char* SVGProfileIdentifier::GetPublicId(bool d) { return Text(0, d); }
const char* SVGProfileIdentifier::GetSystemId(bool d) { return Text(1, d); }
const char* SVGProfileIdentifier::GetNamespace(bool d) { return Text(2, d); }
const char* SVGProfileIdentifier::GetVersion(bool d) { return Text(3, d); }
const char* SVGProfileIdentifier::GetBaseProfile(bool d) { return Text(4, d); }
