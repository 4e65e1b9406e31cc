// Files the program holds: while a table, a report being written or a report being viewed is
// open, another program (a second copy in the same folder included) must not delete or
// replace it. Windows refuses that by itself; on POSIX a held file could be deleted, so every
// such open takes a shared lock on the whole file and a delete first asks whether anyone
// holds one. Locks belong to the open file: an open of this process counts as a holder too.
#pragma once

#include <cstdio>
#include <filesystem>

namespace platform {

// Takes a shared hold on an open file for as long as it stays open. False when the system
// refuses (the file is then simply not protected).
bool hold_open_file(std::FILE* file);
bool hold_open_descriptor(int fd);

// Whether any open file, of this or another process, holds a lock on the file. A missing
// file is not in use.
bool file_in_use(const std::filesystem::path& path);

}  // namespace platform
