// The few calls below files and time whose form differs between operating systems, each
// behind one function here so that shared code names no OS interface. One implementation per
// operating system (platform/posix/os_posix.cpp; a Windows one beside it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform {

// Opens a file by its file-system path with an fopen mode ("rb", "wb"); on Windows the
// path's wide form, so Polish names work. nullptr when it cannot be opened.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Positions an open file at a byte offset of any size.
bool seek_file(std::FILE* file, int64_t offset);

// The local calendar time of a moment.
DateTime local_time(std::time_t moment);

// The environment the process was started with, as UTF-8 (on Windows, where names are
// case-blind, with the names in upper case).
Environment process_environment();

// The folder a drive letter of a DOS path stands for ('c' for "C:"), or an empty path when
// the drive cannot be used. Windows: the drive itself. POSIX: the folder named by
// SPAJAK_DRIVE_<LETTER>, and for C: without it the home folder.
std::filesystem::path drive_root(char letter, const Environment& env);

}  // namespace platform
