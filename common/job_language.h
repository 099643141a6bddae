// The printer's job language: the key table and the value vocabularies that
// the rendering plug-in and the status monitor both hold. The status monitor
// compiles it with TZ_STATUS_MONITOR and lacks the three page events that
// only page streams carry. The network build prefixes every key with "NET.".
#pragma once

#if defined(TZ9050LB_NET)
// Joined to each key at compile time by string-literal concatenation, so "NET." "Copies" becomes
// "NET.Copies"; nothing is added at run time.
#define JL_PREFIX "NET."
#else
#define JL_PREFIX ""
#endif

// Each enumerator indexes JobLanguageKeys, so the two lists must stay in the same order. The
// status monitor build drops the three page events, so every later key moves down by three:
// JL_Origin_Top is 12 in the rendering plug-in but 9 in the status monitor. Numeric key values
// therefore differ between the two builds.
enum JobLanguageKey : int {
    JL_RasterObject_Compression,
    JL_RasterObject_Width,
    JL_RasterObject_Height,
    JL_RasterObject_Planes,
    JL_RasterObject_BitsPerPixel,
    JL_RasterObject_Data,
    JL_Event_StartOfJob,
    JL_Event_EndOfJob,
    JL_Event_EndOfPage,
#if !defined(TZ_STATUS_MONITOR)
    JL_Event_EndofPlane,
    JL_Event_OddPage,
    JL_Event_EvenPage,
#endif
    JL_Origin_Top,
    JL_Origin_Left,
    JL_Resolution,
    JL_MediaSize,
    JL_MediaType,
    JL_MediaInputTrayCheck,
    JL_Copies,
    JL_Sides,
    JL_Temp,
    JL_HostName,
    JL_ExtendArea,
    JL_IgnorePaper,
    JL_AutoContinue,
    JL_NumberOfDots,
    JL_SleepMode,
    JL_CassettePaper,
    JL_TonerOutError,
    JL_ResetOPCLevel,
    JL_FeedOffset,
    JL_ScanOffset,
    JL_UserSetInitial,
    JL_SER_TotalPages,
    JL_SER_JamCount,
    JL_SER_GenuineTonerCount,
    JL_SER_NonGenuineTonerCount,
    JL_SER_TonerLifeCount,
    JL_SER_OPCLifeCount,
    JL_EEPROMClear,
    JL_TEST_MainMotor,
    JL_TEST_CheckLSU,
    JL_TEST_CheckSolenoid,
    JL_TEST_Fan,
    JL_TEST_TRControl,
    JL_TEST_FuserTemp,
    JL_OSVersion,
    JL_Features_Q,
    JL_Version_Q,
    JL_CancelJob_Q,
    JL_LockPrinter_Q,
    JL_UnlockPrinter_Q,
    JL_Status_Q,
    JL_SER_Features_Q,
    JL_CSICValues_Q,
    JL_OPCValues_Q,
    JL_Monitor_Q,
    JL_USBInfo_Q,
    JL_MismatchPageAdd_Q,
    JL_MismatchPageDelete_Q,
    JL_ContinuePrint_Q,
    JL_GoNextPage_Q,
    JL_RetryCurrentPage_Q,
    JL_Windows,
    JL_Collate,
    JL_PageOrder,
    JL_StatusID,
    // The key count, 67 or 64 depending on the build, which sizes the table below.
    JL_KEY_COUNT
};

// The event entries are complete assignments with their own '=' and ';', while all the other
// entries are bare names. The array is sized by JL_KEY_COUNT, so a table shorter than the enum
// still compiles and leaves its trailing entries null. Keep the length and order in step with
// JobLanguageKey.
inline constexpr const char* JobLanguageKeys[JL_KEY_COUNT] = {
    JL_PREFIX "RasterObject.Compression",
    JL_PREFIX "RasterObject.Width",
    JL_PREFIX "RasterObject.Height",
    JL_PREFIX "RasterObject.Planes",
    JL_PREFIX "RasterObject.BitsPerPixel",
    JL_PREFIX "RasterObject.Data",
    JL_PREFIX "Event=StartOfJob;",
    JL_PREFIX "Event=EndOfJob;",
    JL_PREFIX "Event=EndOfPage;",
#if !defined(TZ_STATUS_MONITOR)
    JL_PREFIX "Event=EndofPlane;",
    JL_PREFIX "Event=OddPage;",
    JL_PREFIX "Event=EvenPage;",
#endif
    JL_PREFIX "Origin.Top",
    JL_PREFIX "Origin.Left",
    JL_PREFIX "Resolution",
    JL_PREFIX "MediaSize",
    JL_PREFIX "MediaType",
    JL_PREFIX "MediaInputTrayCheck",
    JL_PREFIX "Copies",
    JL_PREFIX "Sides",
    JL_PREFIX "Temp",
    JL_PREFIX "HostName",
    JL_PREFIX "ExtendArea",
    JL_PREFIX "IgnorePaper",
    JL_PREFIX "AutoContinue",
    JL_PREFIX "NumberOfDots",
    JL_PREFIX "SleepMode",
    JL_PREFIX "CassettePaper",
    JL_PREFIX "TonerOutError",
    JL_PREFIX "ResetOPCLevel",
    JL_PREFIX "FeedOffset",
    JL_PREFIX "ScanOffset",
    JL_PREFIX "UserSetInitial",
    JL_PREFIX "SER.TotalPages",
    JL_PREFIX "SER.JamCount",
    JL_PREFIX "SER.GenuineTonerCount",
    JL_PREFIX "SER.NonGenuineTonerCount",
    JL_PREFIX "SER.TonerLifeCount",
    JL_PREFIX "SER.OPCLifeCount",
    JL_PREFIX "EEPROMClear",
    JL_PREFIX "TEST.MainMotor",
    JL_PREFIX "TEST.CheckLSU",
    JL_PREFIX "TEST.CheckSolenoid",
    JL_PREFIX "TEST.Fan",
    JL_PREFIX "TEST.TRControl",
    JL_PREFIX "TEST.FuserTemp",
    JL_PREFIX "OSVersion",
    JL_PREFIX "Features?",
    JL_PREFIX "Version?",
    JL_PREFIX "CancelJob?",
    JL_PREFIX "LockPrinter?",
    JL_PREFIX "UnlockPrinter?",
    JL_PREFIX "Status?",
    JL_PREFIX "SER.Features?",
    JL_PREFIX "CSICValues?",
    JL_PREFIX "OPCValues?",
    JL_PREFIX "Monitor?",
    JL_PREFIX "USBInfo?",
    JL_PREFIX "MismatchPageAdd?",
    JL_PREFIX "MismatchPageDelete?",
    JL_PREFIX "ContinuePrint?",
    JL_PREFIX "GoNextPage?",
    JL_PREFIX "RetryCurrentPage?",
    JL_PREFIX "Windows",
    JL_PREFIX "Collate",
    JL_PREFIX "PageOrder",
    JL_PREFIX "StatusID",
};

// Fixed literals of the page stream that hold more than one assignment or a
// key outside the table; the prefix stands on their first key only.
inline constexpr const char JL_CompressionJbig[] = JL_PREFIX "RasterObject.Compression=JBIG;";
// In the network build this becomes
// "NET.RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;". Its second key is
// therefore not the same text as JL_BitsPerPixelOnly, which does carry the prefix.
inline constexpr const char JL_PlanesAndBits[] = JL_PREFIX "RasterObject.Planes=000000,1P0000;RasterObject.BitsPerPixel=1;";
inline constexpr const char JL_PlanesOnly[] = JL_PREFIX "RasterObject.Planes=000000,1P0000;";
inline constexpr const char JL_BitsPerPixelOnly[] = JL_PREFIX "RasterObject.BitsPerPixel=1;";
// A printf-style format whose %d takes a number before the '='.
inline constexpr const char JL_DataPrefix[] = JL_PREFIX "RasterObject.Data#%d=";
// A key with no entry in JobLanguageKeys; it exists only as this format.
inline constexpr const char JL_RedDataPrefix[] = JL_PREFIX "RasterObject.RedData#%d=";

// Value vocabularies. The OS names end with an empty entry.
inline constexpr const char* JL_OSNames[] = {"Windows98", "Windows98SE", "WindowsME", "Windows2000",
                                             "WindowsXP", "Windows2003", ""};
inline constexpr const char* JL_ResolutionNames[] = {"600x600", "300x300", "1200x600", "1200x1200"};
inline constexpr const char* JL_PaperSourceNames[] = {"auto", "cassette", "manual"};
inline constexpr const char* JL_MediaTypeNames[] = {"plain", "thick-wide", "thick-narrow", "transparency"};

// One media size name for each paper table row (the status monitor's list
// lacks the 16K row).
#define JL_FREE_SIZE "free_size_21.4x25.7mm"
// One entry per PaperTable row, so position n names row n. Without the 16K entry, every later
// position in the status monitor is one lower: the Monarch envelope is row 14, at 14 here but at
// 13 there. The eighteen free-size entries stand for user-form rows 22 to 39, and the last three
// for rows 40 to 42.
inline constexpr const char* JL_MediaSizeNames[] = {
    "na_a4_210x297mm",
    "custom_size_21.0x29.7mm",
    "na_a5_148x210mm",
    "custom_size_21.0x29.7mm",
    "na_b5_182x257mm",
    "na_letter_8.5x11in",
    "na_invoice_5.5x8.5in",
    "na_legal_8.5x14in",
    "na_govt-letter_8x10.5in",
    "na_govt-legal_8.5x13in",
    "custom_size_21.0x29.7mm",
    "na_executive_7.25x10.5in",
    "na_f4_210x330mm",
#if !defined(TZ_STATUS_MONITOR)
    "na_c16k_195x270mm",
#endif
    "na_monarch_3.875x7.5in",
    "na_number-10_4.125x9.5in",
    "na_dl_110x220mm",
    "na_c5_162x229mm",
    "na_c6_114x162mm",
    "na_iso-b5_176x250mm",
    "custom_size_21.0x29.7mm",
    "custom_size_21.0x29.7mm",
    JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE,
    JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE,
    JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE, JL_FREE_SIZE,
    "custom_size_21.0x29.7mm",
    "custom_size_9.8x14.8mm",
    "custom_size_21.6x35.56mm",
};
#undef JL_FREE_SIZE

#if defined(TZ_STATUS_MONITOR)
// 64 is 67 less the three page events, and 42 is 43 less the 16K row. These asserts check only the
// counts, not the order.
static_assert(JL_KEY_COUNT == 64);
static_assert(sizeof(JL_MediaSizeNames) / sizeof(JL_MediaSizeNames[0]) == 42);
#else
// 43 matches PAPER_ROWS, one media size name per paper table row.
static_assert(JL_KEY_COUNT == 67);
static_assert(sizeof(JL_MediaSizeNames) / sizeof(JL_MediaSizeNames[0]) == 43);
#endif
