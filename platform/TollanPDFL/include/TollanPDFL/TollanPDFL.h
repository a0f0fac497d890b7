// TollanPDFL (stand-in): the PDF library's start-up surface: friends
// initialisation, per-thread data, the core function table and the named
// function tables it hands out by atom and version.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// A function table: an array of entry addresses, called by place.
typedef void** PDFLTable;
typedef int32_t PDFLAtom;

// Core table entry 5 and 10, OstraSupport 103, PDFEditPrivate 33, PDFLPriv 22.
typedef PDFLAtom (*PDFLAtomFromTextProc)(const char* text);
typedef PDFLTable (*PDFLGetTableProc)(PDFLAtom name, int32_t version);
typedef int32_t (*PDFLTableVersionProc)(PDFLTable table);
typedef void (*PDFLSetPreferenceProc)(PDFLAtom name, const void* value);
typedef void (*PDFLTerminateProc)();

constexpr int kPDFLCoreAtomFromText = 5;
constexpr int kPDFLCoreGetTable = 10;
constexpr int kPDFLOstraTableVersion = 103;
constexpr int kPDFLEditPrivateSetPreference = 33;
constexpr int kPDFLPrivTerminate = 22;

// The init record: fifteen 32-bit words (its size, 1, then zeros), with
// word 3, a pointer the library may fill and the caller frees, widened.
struct PDFLInitRecord {
  int32_t size;
  int32_t flags;
  int32_t word2;
  int32_t reserved0;
  void* word3;
  int32_t words[11];
  int32_t reserved1;
};
static_assert(sizeof(PDFLInitRecord) == 72, "PDF library init record layout");
static_assert(offsetof(PDFLInitRecord, word3) == 16, "PDF library init record layout");
static_assert(offsetof(PDFLInitRecord, words) == 24, "PDF library init record layout");

// The data record: the broker lookup, then 0.
struct PDFLDataRecord {
  void* lookup;
  int32_t zero;
  int32_t reserved;
};
static_assert(sizeof(PDFLDataRecord) == 16, "PDF library data record layout");

// The per-thread data: (table, version) pairs at words 0 .. 31; pair n is
// words 2n and 2n + 1, the table pointer widened.
struct PDFLTableSlot {
  PDFLTable table;
  int32_t version;
  int32_t reserved;
};
struct PDFLThreadData {
  PDFLTableSlot slots[16];
};
static_assert(sizeof(PDFLTableSlot) == 16, "PDF library table slot layout");
static_assert(sizeof(PDFLThreadData) == 256, "PDF library per-thread data layout");

// 0 on success.
int32_t PDFLInitFriends(PDFLInitRecord* init, const PDFLDataRecord* data);
// Allocates the thread-local index (written to *index); the second argument
// is the size asked for the data. Non-zero on success.
int32_t PDFLInitThreadLocalData(int32_t* index, int32_t size);
// The per-thread data of an index on the calling thread (what the index
// reaches through the thread-local slot), null for an unknown index.
PDFLThreadData* PDFLGetThreadLocalData(int32_t index);
// The core table (version 0x20000).
PDFLTable PDFLGetCoreHFT();
}
