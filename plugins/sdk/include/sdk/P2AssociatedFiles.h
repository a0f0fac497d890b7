// The argument of the card importer's plain export GetP2AssociatedFileList,
// which lists every file of the clips of a shot from any one essence file.
//
// The record is shared in its memory layout: the vector and its strings are
// used on both sides of the call, so the caller and the plug-in must be
// built by the same compiler with the same standard library (and the same
// allocator). It is not a record for plug-ins of another build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct P2AssociatedFileListRecord {
    const char16_t* clipPath;          // +0: NUL-terminated UTF-16
    std::vector<std::u16string> files; // +8: the paths found are appended; entries already there stay
};

static_assert(sizeof(void*) != 8 || (offsetof(P2AssociatedFileListRecord, clipPath) == 0 &&
                                     offsetof(P2AssociatedFileListRecord, files) == 8 &&
                                     sizeof(P2AssociatedFileListRecord) == 8 + sizeof(std::vector<std::u16string>)),
              "P2AssociatedFileListRecord layout");

// Always answers 0; the list tells what was found.
typedef int32_t (*P2AssociatedFileListFunc)(P2AssociatedFileListRecord* record);
#define P2_ASSOCIATED_FILE_LIST_NAME "GetP2AssociatedFileList"
