// The status monitor's USB transport CVelkUsb: the printer's USB printing
// interface (interface 1) found by its hardware id, a request written into
// the pipe "<device path>\PIPE00" and the reply read from "...\PIPE01".
//
//   FindDevicePath  the first present device of the USB printing class whose
//                   first hardware id, lower-cased, is the expected id
//                   "usb\vid_5b7e&pid_1201&rev_0001&mi_01" or a beginning of
//                   it; its interface 0's device path (below 260 characters).
//                   A device whose id cannot be read (empty) is not taken.
//   OpenDevice      the search, both pipe names, and a test open of the
//                   device: the usable flag.
//   OpenPipes       bit 1 the write pipe, bit 2 the read pipe, each with its
//                   event; handles left open are closed first.
//   WritePipe       writes until every byte went out, at most `attempts`
//                   writes; each write waits at most kWriteAttemptMs for the
//                   printer to take the bytes and is cancelled after it, so a
//                   printer that stops taking data costs at most attempts x
//                   kWriteAttemptMs. Not all bytes out: not usable, failure.
//   ReadPipe        one overlapped read of at most 512 bytes, waited for
//                   100 ms and cancelled after it; the length is the text up
//                   to the first zero byte within the bytes read.
//   QueryPrinter    per try: the request written (3 attempts), one read, and
//                   while no record came up to ten more reads 500 ms apart;
//                   once records arrive, the late replies of the earlier tries
//                   are read away (50 ms, then up to ten reads 500 ms apart,
//                   each). Non-zero when records arrived; the records are
//                   those of the reply (none when none came); the pipes are
//                   open only during the call.
//   SendOneWay      the write pipe alone, no reply read.
// Every wait and sleep is on the machine's clock. The sleeps between reads
// go through the pause function when one is set (SetPause): it may let the
// caller's window take input, and a pause that answers false abandons the
// exchange: the call ends with no records and answers 0.
//
// The network build has no device: QueryPrinter and SendOneWay send nothing
// and answer 1, the usable flag stays 0 and the records stay as they are.
#pragma once

#include <cstddef>
#include <functional>

#include "monitor/reply.h"
#include "platform/base/base.h"

class CVelkUsb {
public:
    CVelkUsb();
    virtual ~CVelkUsb();
    CVelkUsb(const CVelkUsb&) = delete;
    CVelkUsb& operator=(const CVelkUsb&) = delete;

    static constexpr int kPipeWrite = 1;
    static constexpr int kPipeRead = 2;
    static constexpr size_t kReplyBytes = 512;
    static constexpr DWORD kReadWaitMs = 100;
    static constexpr DWORD kRetryReadSleepMs = 500;
    static constexpr int kRetryReads = 10;
    static constexpr DWORD kDrainSleepMs = 50;
    static constexpr DWORD kWriteAttemptMs = 1000;
    static constexpr int kWriteAttempts = 3;

    int FindDevicePath(char* buffer, size_t size);
    int OpenDevice(int portNumber);
    int OpenPipes(int which);
    int ClosePipes();
    int WritePipe(const void* bytes, DWORD length, int attempts);
    int ReadPipe(char* buffer, DWORD size);
    int QueryPrinter(const char* request, int tries);
    int SendOneWay(const char* request, int attempts);
    // One read of the reply pipe alone, its text discarded.
    void DiscardOneRead();
    // The wait between reads: `pause(ms)` in place of Sleep(ms); empty: Sleep.
    void SetPause(std::function<bool(DWORD)> pause) { m_pause = std::move(pause); }

    int m_usable = 0;
    int m_defaultPort = 1;
    tz::monitor::ReplyList m_reply{};

private:
    // Sleeps `ms` through the pause function; false: abandon the exchange.
    bool Pause(DWORD ms);
    std::function<bool(DWORD)> m_pause;
public:

#if !defined(TZ9050LB_NET)
private:
    // One read into the reply buffer, parsed into the records.
    void ReadReply();
    // Reads until something arrives: once after `firstSleep`, then up to ten
    // more times 500 ms apart. The text is discarded. False when a pause
    // abandoned the exchange.
    bool DrainLateReply(DWORD firstSleep);

    HANDLE m_writePipe = nullptr;
    HANDLE m_readPipe = nullptr;
    HANDLE m_readEvent = nullptr;
    HANDLE m_writeEvent = nullptr;
    char m_writePipeName[260] = {};
    char m_readPipeName[260] = {};
    char m_replyBuffer[kReplyBytes] = {};
#endif
};
