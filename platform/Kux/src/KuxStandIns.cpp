// The stand-ins' shared call record and the broker's start and stop entries.
#include "Kux/StandInCalls.h"

#include "Kux/Kux.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace Kux::standins {

namespace {
// The mutex guards both containers. It is not recursive, so a helper below must not call another
// one while it still holds the lock.
struct State {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::map<std::string, int64_t> answers;
};
State& state() {
  // Because the object is not destroyed at exit, code that runs during static destruction can
  // still record calls.
  static State* s = new State;  // lives to the end of the process
  return *s;
}
}  // namespace

void Record(const std::string& line) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.push_back(line);
}

std::vector<std::string> Calls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Returns a copy made under the lock, so the caller can walk it while other threads go on
  // recording.
  return s.calls;
}

void ClearCalls() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.calls.clear();
}

int64_t Answer(const std::string& entry, int64_t dflt) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.answers.find(entry);
  // Looking up with find leaves the map unchanged, and a stored 0 counts as an answer: only an
  // entry that was not set gives dflt.
  return it == s.answers.end() ? dflt : it->second;
}

void SetAnswer(const std::string& entry, int64_t value) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answers[entry] = value;
}

void ClearAnswers() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.answers.clear();
}

std::string Pointer(const void* p) {
  if (!p) return "0";
  // The lookup entry gets a fixed name because its printed address could differ from run to run.
  if (p == reinterpret_cast<const void*>(&KuxBrokerLookup)) return "lookup";
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

std::string Utf16Text(const char16_t* text) {
  if (!text) return "null";
  std::string out;
  for (const char16_t* u = text; *u; ++u) {
    char32_t c = *u;
    // Reading u[1] stays in bounds because *u is not the terminator. An unpaired surrogate fails
    // this test and is encoded by the three-byte branch as it stands.
    if (c >= 0xD800 && c <= 0xDBFF && u[1] >= 0xDC00 && u[1] <= 0xDFFF) {
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, which the last branch
      // writes as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (u[1] - 0xDC00);
      ++u;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace Kux::standins

namespace {
int32_t gStartCount = 0;
}

extern "C" void* KuxBrokerStartUp(int32_t a, int32_t b, int32_t c, int32_t startCount) {
  using namespace Kux::standins;
  Record("KuxBrokerStartUp(" + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c) + ", " +
         std::to_string(startCount) + ")");
  // The call is already recorded when a prepared answer of 0 makes the start fail, and the start
  // count then keeps its old value.
  if (Answer("KuxBrokerStartUp", 1) == 0) return nullptr;
  gStartCount = startCount;
  return reinterpret_cast<void*>(Kux::Start());
}

extern "C" int32_t KuxBrokerShutDown() {
  using namespace Kux::standins;
  Record("KuxBrokerShutDown()");
  // The count is taken from the last successful start, not added up, and stops at 0: after a start
  // with 2, shutdowns answer 1, 0, 0.
  if (gStartCount > 0) --gStartCount;
  return gStartCount;
}
