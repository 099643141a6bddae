/*
 * Turns a 1-bit plane held in memory into a JBIG file with JBIG-KIT's encoder, and reads such a
 * file back. EncodeJbigFile creates the file fresh. The encoder then pushes its output through
 * WriteJbigBytes into a 64 KiB buffer, which is written out whenever it fills and once more after
 * encoding. Any short write marks the output failed, and the file is then deleted.
 * ReadBackJbigFile returns the whole file and deletes it, retrying failed opens or reads a few
 * times, and BandedJbigFileName gives the fixed Temp-folder names that the writer and reader must
 * share.
 */
#include "render/jbig_file.h"

extern "C" {
#include <jbig.h>
}

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/debug_trace.h"
#include "platform/machine/clock.h"
#include "platform/machine/files.h"

namespace {

// The open JBIG file and its write buffer.
struct JbigOutput {
    HANDLE file;
    BYTE buffer[64 * 1024];
    // Bytes waiting in buffer, from 0 up to its full 64 KiB.
    size_t used;
    // Set by any failed or short write and never cleared, so one lost chunk fails the whole file.
    bool failed;

    void Flush() {
        // With nothing pending, no empty write is issued.
        if (used == 0) return;
        DWORD written = 0;
        if (!WriteFile(file, buffer, static_cast<DWORD>(used), &written, nullptr) || written != used) failed = true;
        // used is reset even after a failed write; the lost bytes are accounted for only through
        // failed.
        used = 0;
    }
};

// Opens a new file at the path for writing. Whatever stood there before is
// removed first, so a link planted at the name (symbolic or hard) is never
// written through; should another file appear in between, the open fails.
HANDLE CreateTempFile(const char* path) {
    DeleteFileA(path);
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

void WriteJbigBytes(unsigned char* data, size_t length, void* file) {
    auto* out = static_cast<JbigOutput*>(file);
    while (length > 0) {
        // Copies in pieces no larger than the free room. With 60000 bytes pending and 10000
        // arriving, 5536 fill the buffer, it is flushed, and the other 4464 start it anew.
        const size_t room = sizeof out->buffer - out->used;
        const size_t n = length < room ? length : room;
        std::memcpy(out->buffer + out->used, data, n);
        out->used += n;
        data += n;
        length -= n;
        if (out->used == sizeof out->buffer) out->Flush();
    }
}

int EncodeJbigFile(const char* path, const BYTE* plane, const BITMAPFILEHEADER* /*fileHeader*/,
                   const BITMAPINFOHEADER* infoHeader) {
    // Each row is padded to a multiple of 32 pixels, matching the plane's row stride: biWidth 4961
    // gives xd 4992.
    const unsigned long xd = (static_cast<unsigned long>(infoHeader->biWidth) + 31) / 32 * 32;
    const unsigned long yd = static_cast<unsigned long>(infoHeader->biHeight);

    // Allocated on the heap, so the 64 KiB buffer is not placed on the stack; unique_ptr frees it
    // on every return.
    auto out = std::make_unique<JbigOutput>();
    out->file = CreateTempFile(path);
    out->used = 0;
    out->failed = false;
    if (out->file == INVALID_HANDLE_VALUE) {
        TraceMessageA("not found (%s)", path);
        return 0;
    }

    unsigned char* planes[1] = {const_cast<unsigned char*>(plane)};
    jbg_enc_state state;
    // One plane, with the output handed to WriteJbigBytes and the JbigOutput as its context.
    jbg_enc_init(&state, xd, yd, 1, planes, &WriteJbigBytes, out.get());
    jbg_enc_out(&state);
    jbg_enc_free(&state);
    // The last partial buffer is written only here, and it must be written before the handle is
    // closed.
    out->Flush();
    CloseHandle(out->file);
    if (out->failed) {
        // A cut JBIG image must not reach the printer: without the file the
        // plane goes out with no data.
        VERBOSE_A(ERRORTEXTA("(EncodeJbigFile) writing %s failed \r\n"), path);
        DeleteFileA(path);
        return 0;
    }
    return 1;
}

std::vector<BYTE> ReadBackJbigFile(const char* path) {
    for (int attempt = 1;; ++attempt) {
        // With OPEN_ALWAYS a missing file is created empty and reads back at once as zero bytes
        // without a retry; only failed opens and reads are retried.
        HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            const DWORD size = GetFileSize(file, nullptr);
            // A size that cannot be read gives an empty vector and counts as a failed read.
            std::vector<BYTE> bytes(size == INVALID_FILE_SIZE ? 0 : size);
            DWORD read = 0;
            const bool ok = size != INVALID_FILE_SIZE &&
                            (bytes.empty() || (ReadFile(file, bytes.data(), size, &read, nullptr) && read == size));
            CloseHandle(file);
            if (ok) {
                DeleteFileA(path);
                return bytes;
            }
        }
        if (attempt >= READ_BACK_TRIES) {
            VERBOSE_A(ERRORTEXTA("(ReadBackJbigFile) cannot read %s; the plane is sent without data \r\n"), path);
            DeleteFileA(path);
            return {};
        }
        // With READ_BACK_TRIES 3 and 3000 ms waits, a file that stays unreadable costs about 6 s
        // before the plane is given up.
        Sleep(READ_BACK_WAIT_MS);
    }
}

void BandedJbigFileName(JbigFileRole role, char (&path)[260]) {
    char windows[MAX_PATH + 1] = {};
    // If the call fails, the zeroed buffer stays empty and the path begins at \Temp.
    GetWindowsDirectoryA(windows, MAX_PATH);
#if defined(TZ9050LB_NET)
    const char* format = role == JbigFileRole::MonoBlack   ? "%s\\Temp\\RedelseFile%03d.jbg"
                         : role == JbigFileRole::ColorBlack ? "%s\\Temp\\NicRedelseFile%03d.jbg"
                                                            : "%s\\Temp\\NicRedFile%03d.jbg";
#else
    const char* format = role == JbigFileRole::ColorRed ? "%s\\Temp\\RedFile%03d.jbg" : "%s\\Temp\\RedelseFile%03d.jbg";
#endif
    // The number is the constant 1, so each role has one fixed name, for example RedFile001.jbg
    // for ColorRed in the build without TZ9050LB_NET.
    std::snprintf(path, sizeof path, format, windows, 1);
}
