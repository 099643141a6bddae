// What the parts of the spooler share among themselves (spooler.cpp: printers,
// forms and handles; jobs.cpp: the job queues and the printer and job calls).
// Not part of the platform's interface.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile/ini_file.h"
#include "platform/spooler/spooler.h"

namespace tz::spooler::internal {

// Printer and form names: compared without regard to case.
bool SameName(const std::u16string& a, const std::u16string& b);
bool HasLineBreak(const std::u16string& s);

// ---- INI stores ----
// A name as compared: folded to one case.
std::u16string FoldedName(const std::u16string& name);
// The sections of a store in file order, each name once (a missing store has
// none); false when the store is there but cannot be read.
bool ReadStore(const std::u16string& file, std::vector<tz::profile::IniSection>& sections);
struct Section {
    std::u16string name;
    std::vector<std::pair<const char16_t*, std::u16string>> values;
};
// Replaces the whole store at once (temporary file beside it, then rename).
// The caller holds the store's FileLock across its read and this write.
bool WriteStore(const std::u16string& file, const std::vector<Section>& sections);

// The printer of that name (without regard to case), as stored: 0, else
// ERROR_INVALID_PRINTER_NAME, or ERROR_ACCESS_DENIED when the store cannot
// be read.
DWORD FindPrinter(const std::u16string& name, PrinterRecord& found);

// What a live printer handle is open on; false for a stale or foreign one.
// `printer` is empty for the local server.
bool HandleTarget(HANDLE handle, bool& server, std::u16string& printer);

// Sets the last error and answers FALSE.
BOOL Fail(DWORD error);

// The buffer protocol of the enumeration calls: the records follow one
// another from the start of the caller's buffer, their strings are packed
// from its end, which is rounded down to an even address (so an odd buffer
// needs a byte more). Nothing is written until Fits() says the whole answer
// goes in.
class PackedBuffer {
public:
    // recordBytes of records and stringChars characters of strings,
    // terminators included.
    PackedBuffer(LPBYTE buffer, DWORD cbBuf, size_t recordBytes, size_t stringChars);
    // The size the answer needs in this buffer (0 for an empty answer).
    size_t Needed() const { return needed_; }
    bool Fits() const;
    // Copies the string below the strings placed so far; answers its address.
    LPWSTR PutString(const std::u16string& s);
    void PutRecord(size_t offset, const void* record, size_t size);

private:
    LPBYTE buffer_;
    DWORD cbBuf_;
    size_t needed_;
    size_t usable_;     // bytes from the buffer's start to its even end
    size_t stringTop_;  // offset of the lowest string placed so far
};

}  // namespace tz::spooler::internal
