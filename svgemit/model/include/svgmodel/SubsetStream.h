// The streams behind the font-embedding library's client callbacks: a named
// disk file read and written through stdio, or a growable memory block; and
// the process-wide list of the files such streams opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SubsetStream {
  static constexpr size_t kBufferSize = 512;

  char* name = nullptr;  // owned; none for a memory stream
  FILE* file = nullptr;
  char* buffer = nullptr;  // read buffer of a file, data of a memory stream
  size_t capacity = 0;
  size_t end = 0;  // offsets into buffer
  size_t position = 0;

  SubsetStream() = default;
  SubsetStream(const SubsetStream&) = delete;
  SubsetStream& operator=(const SubsetStream&) = delete;
  ~SubsetStream() { Dispose(); }

  bool Usable() const { return file || buffer; }
  void SetName(const char* text);
  // "w+b" or "r+b"; the stream, or none.
  SubsetStream* Open(const char* mode);
  // A new, exclusively created file in the scratch folder named
  // prefix~pid~ticks~attempt.extension (lower-case hexadecimal).
  SubsetStream* OpenTemporary(const char* prefix, const char* extension, bool binary);
  int32_t Seek(int64_t offset);
  int64_t Tell() const;
  // Points `data` at the bytes read and answers their count.
  size_t Read(char** data);
  // The number of bytes taken.
  size_t Write(size_t count, const char* bytes);
  int Close();
  int CloseAndDelete();
  void Dispose();
};

// Every non-empty name opened by a stream, appended to `out` in order; the
// count appended.
int32_t CollectOpenedFiles(std::vector<std::string>* out);
// Forgets the names; the files stay on disk.
void ForgetOpenedFiles();
// The per-user local application-data folder, else the temporary folder,
// else the current directory, ending with "/".
bool GetScratchFolder(std::string* out);

namespace SubsetStreamTesting {
// Fixes the tick count used in temporary names (0 lets the clock run again).
void SetTickCount(uint32_t ticks);
// Makes every resize of a memory stream fail.
void FailResize(bool fail);
}  // namespace SubsetStreamTesting
