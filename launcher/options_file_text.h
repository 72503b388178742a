// The text of a JVM options file (<launcher name>.vmoptions): UTF-8 with an
// optional byte-order mark, or UTF-16 LE that begins with its byte-order
// mark (Notepad's "Unicode"), one option per line as written, LF or CR LF;
// blanks around an option are dropped, empty lines and lines starting with
// '#' are skipped. A file is taken whole or not at all.
// Portable: no Win32 inside, so it builds on Linux too (sanitizers, fuzzer).
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kOptionsFileMaxBytes = 64 * 1024;
constexpr size_t kOptionsFileMaxLineBytes = 4 * 1024;  // without the line end
constexpr int kOptionsFileMaxOptions = 64;

// The most that the options of both files together may take on the
// java.exe command line, as they are written there (each quoted where it
// needs it, see option_quoting.h, and followed by a blank), in bytes of
// the ANSI code page. Windows takes 32,767 UTF-16 characters, the NUL
// included, and no ANSI character gives more UTF-16 characters than it has
// bytes. The launcher's own part is at most 1,108: a first word budgeted
// as a quoted MAX_PATH path and its blank (263), the class path option
// (83), the five properties quoted, with a native directory of MAX_PATH
// bytes (733), the main class (28) and the NUL (1). With 16,384 here that
// is 17,492, so the application's arguments always fit up to 15,274
// characters after their blank; longer ones may not (external_start.cpp).
constexpr size_t kOptionsFilesMaxCommandLineBytes = 16 * 1024;

// Win32 codes of the reasons a file is not taken (numbers, to stay portable).
constexpr uint32_t kOptionsFileTooLarge = 223;  // ERROR_FILE_TOO_LARGE
constexpr uint32_t kOptionsFileNotUtf8 = 1113;  // ERROR_NO_UNICODE_TRANSLATION
constexpr uint32_t kOptionsFileInvalid = 13;    // ERROR_INVALID_DATA
constexpr uint32_t kOptionsFileNoMemory = 14;   // ERROR_OUTOFMEMORY

// Why a file was not taken: the reason in words and the line it concerns
// (0 for the file as a whole).
struct OptionsFileFault {
    const char* reason = nullptr;
    uint32_t line = 0;
};

// Reads the options of a file's `size` bytes at `text`, in place: `text`
// must have room for one byte more. On success returns 0, and the first
// *option_count NUL-terminated strings at `text` are the options in file
// order (UTF-8), and `option_lines` (when given, room for
// kOptionsFileMaxOptions) holds the line of each. Otherwise returns one of
// the codes above, fills *fault, and the bytes at `text` are of no use.
uint32_t parse_options_file(char* text, size_t size, int* option_count, OptionsFileFault* fault,
                            uint32_t* option_lines = nullptr);

// Whether the file's `size` bytes at `bytes` begin with the UTF-16 LE
// byte-order mark (FF FE): the file is then read with parse_utf16_options_file.
bool begins_with_utf16le_mark(const char* bytes, size_t size);

// As parse_options_file, for a file of `size` bytes at `bytes` that begins
// with the UTF-16 LE byte-order mark, under the same rules and bounds (the
// file's 64 KiB as it is; a line's 4 KiB and the options in UTF-8). On
// success *text is a new block (free()) holding the options as
// parse_options_file leaves them; otherwise *text is null. An odd number
// of bytes or a lone surrogate is not UTF-16 text.
uint32_t parse_utf16_options_file(const char* bytes, size_t size, char** text, int* option_count,
                                  OptionsFileFault* fault, uint32_t* option_lines = nullptr);

// Null when `option` (NUL-terminated, trimmed) may be passed to the Java
// runtime; otherwise why not. Taken are only options that are one piece
// both to the VM and to java.exe and leave alone what the launcher sets
// itself (class path, main class, the application's arguments, its six
// properties): -D of other properties, -X..., -verbose, the assertion
// switches, agents, --enable-preview and a few module options in their
// "--name=value" form; never one that makes the runtime read options from
// a file of its own, which no rule here would see.
const char* refused_option_reason(const char* option);
