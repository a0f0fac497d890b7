/*
 * Gives font code one byte stream that works on a file when a name is set and on a growing memory
 * block otherwise. The methods choose by whether `file` is set; in file mode the buffer just
 * receives what Read fetches. Paths opened here go into a process-wide list until CloseAndDelete
 * or ForgetOpenedFiles takes them out, so leftovers can be collected.
 */
#include "svgmodel/SubsetStream.h"

#include "Win32/Files.h"

#include <cstdlib>
#include <cstring>

namespace {
std::vector<std::string>& OpenedStreamFiles() {
  static std::vector<std::string> list;
  return list;
}
uint32_t gFixedTicks = 0;
bool gFailResize = false;

// Like realloc, a failure leaves the old block valid, so callers test the result before replacing
// their pointer.
void* Resize(void* block, size_t size) {
  if (gFailResize) return nullptr;
  return realloc(block, size);
}
}  // namespace

namespace SubsetStreamTesting {
void SetTickCount(uint32_t ticks) { gFixedTicks = ticks; }
void FailResize(bool fail) { gFailResize = fail; }
}  // namespace SubsetStreamTesting

void SubsetStream::SetName(const char* text) {
  if (!text) return;
  free(name);
  name = strdup(text);
}

// Without a name this sets up an empty memory stream. A stream whose file is open is returned
// unchanged, whatever the mode.
SubsetStream* SubsetStream::Open(const char* mode) {
  if (file) return this;
  if (name) {
    file = fopen(name, mode);
    if (!file) return nullptr;
    OpenedStreamFiles().emplace_back(name);
  }
  char* block = static_cast<char*>(Resize(buffer, kBufferSize));
  if (!block) {
    if (file) {
      fclose(file);
      file = nullptr;
    }
    return nullptr;
  }
  buffer = block;
  capacity = kBufferSize;
  end = position = 0;
  return this;
}

// Takes the first writable folder of local application data, temp and current directory; `out` is
// written on success alone.
bool GetScratchFolder(std::string* out) {
  std::string folder;
  bool found = false;
  std::string candidate;
  if (Win32::GetLocalAppDataFolder(&candidate) && Win32::IsWritableDirectory(candidate)) {
    folder = candidate;
    found = true;
  }
  if (!found && Win32::GetTempPath(&candidate) && Win32::IsWritableDirectory(candidate)) {
    folder = candidate;
    found = true;
  }
  if (!found && Win32::GetCurrentDirectory(&candidate) && Win32::IsWritableDirectory(candidate)) {
    folder = candidate;
    found = true;
  }
  if (!found) return false;
  if (folder.empty() || folder.back() != '/') folder += '/';
  *out = folder;
  return true;
}

SubsetStream* SubsetStream::OpenTemporary(const char* prefix, const char* extension, bool binary) {
  if (file) return this;
  std::string folder;
  if (!GetScratchFolder(&folder)) return nullptr;
  char pid[16], ticks[16];
  snprintf(pid, sizeof pid, "%lx", static_cast<unsigned long>(Win32::GetCurrentProcessId()));
  snprintf(ticks, sizeof ticks, "%lx", static_cast<unsigned long>(gFixedTicks ? gFixedTicks : Win32::GetTickCount()));
  std::string ext = extension && *extension ? extension : "tmp";
  if (ext[0] == '.') ext.erase(0, 1);
  // Prefix "svg", process 0x1a2b and tick 0x5f3c give "svg~1a2b~5f3c~0.tmp" on the first attempt.
  std::string head = folder + (prefix ? prefix : "") + "~" + pid + "~" + ticks + "~";
  for (unsigned long i = 0; i < 100; ++i) {
    char attempt[24];
    snprintf(attempt, sizeof attempt, "%lx", i);
    std::string path = head + attempt + "." + ext;
    // The stream is opened on the descriptor that created the file, so no
    // other file can take its place under the name in between.
    FILE* made = Win32::CreateFileExclusive(path, binary);
    // The name is probably taken: the next hexadecimal suffix is tried, up to 63 (99).
    if (!made) continue;
    SetName(path.c_str());
    // Without a name the buffer stays as it was (not moved, then lost).
    char* block = name ? static_cast<char*>(Resize(buffer, kBufferSize)) : nullptr;
    if (!block || !name) {
      fclose(made);
      remove(path.c_str());
      return Usable() ? this : nullptr;
    }
    file = made;
    OpenedStreamFiles().push_back(path);
    buffer = block;
    capacity = kBufferSize;
    end = position = 0;
    return this;
  }
  return Usable() ? this : nullptr;
}

int32_t SubsetStream::Seek(int64_t offset) {
  if (file) return fseek(file, long(offset), SEEK_SET);
  // Memory positions may go past the written end, up to the capacity.
  if (offset < 0 || uint64_t(offset) > capacity) return 1;
  position = size_t(offset);
  return 0;
}

int64_t SubsetStream::Tell() const {
  if (file) return ftell(file);
  return int64_t(position);
}

size_t SubsetStream::Read(char** data) {
  if (file) {
    if (!buffer) return 0;
    size_t n = fread(buffer, 1, capacity, file);
    if (data) *data = buffer;
    return n;
  }
  // Memory mode hands out the whole rest without copying, so the next Read returns 0.
  if (data) *data = buffer ? buffer + position : nullptr;
  size_t n = end > position ? end - position : 0;
  if (end > position) position = end;
  return n;
}

size_t SubsetStream::Write(size_t count, const char* bytes) {
  if (file) return fwrite(bytes, 1, count, file);
  if (position + count > capacity) {
    // position never exceeds capacity, so this size fits the new bytes and leaves room for more.
    size_t grown = capacity + count + kBufferSize;
    char* block = static_cast<char*>(Resize(buffer, grown));
    if (!block) return 0;
    buffer = block;
    capacity = grown;
  }
  if (count) memcpy(buffer + position, bytes, count);
  position += count;
  // Writing after a seek back overwrites bytes but does not shorten the data.
  if (end < position) end = position;
  return count;
}

// Memory streams keep their content. The name survives, so a closed file can be reopened or
// deleted.
int SubsetStream::Close() {
  if (!file) return 0;
  int r = fclose(file);
  file = nullptr;
  free(buffer);
  buffer = nullptr;
  capacity = end = position = 0;
  return r == 0 ? 0 : -1;
}

int SubsetStream::CloseAndDelete() {
  Close();
  if (!name) return 0;
  auto& list = OpenedStreamFiles();
  // Runs backwards so that erasing an entry does not skip the next one.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i] == name) list.erase(list.begin() + long(i));
  return remove(name);
}

// Frees memory content and name too, but leaves the file on disk and in the list.
void SubsetStream::Dispose() {
  free(name);
  name = nullptr;
  if (file) fclose(file);
  file = nullptr;
  free(buffer);
  buffer = nullptr;
  capacity = end = position = 0;
}

// A null `out` just counts.
int32_t CollectOpenedFiles(std::vector<std::string>* out) {
  int32_t added = 0;
  for (const std::string& n : OpenedStreamFiles()) {
    if (n.empty()) continue;
    if (out) out->push_back(n);
    ++added;
  }
  return added;
}

void ForgetOpenedFiles() { OpenedStreamFiles().clear(); }
