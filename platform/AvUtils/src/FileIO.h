// Whole-count reads and writes at an offset on a descriptor, shared by the
// RIFF and AVI code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "AvUtils/AvUtils.h"

namespace avutils {

bool IsOpen(AvFileHandle file);
// Reads up to count bytes at offset; false on a system error.
bool ReadAt(AvFileHandle file, void* buffer, size_t count, int64_t offset, size_t& bytesRead);
// Reads exactly count bytes at offset.
bool ReadExactly(AvFileHandle file, void* buffer, size_t count, int64_t offset);
bool WriteAt(AvFileHandle file, const void* data, size_t count, int64_t offset);
bool FileSize(AvFileHandle file, int64_t& size);
bool Truncate(AvFileHandle file, int64_t size);

uint32_t GetLE32(const uint8_t* p);
void PutLE32(uint8_t* p, uint32_t v);

} // namespace avutils
