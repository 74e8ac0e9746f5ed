// Plain part of the platform layer: whole files on disk.
#pragma once

#include <string>
#include <string_view>

namespace lf {

// True for an existing file that is not a directory; symbolic links are followed.
bool FileExists(const std::string& FileName);

// Replaces the contents of FileName with Data so that readers see either the old
// file or the new one, never a part: the bytes go to a temporary file beside it
// (".name.XXXXXX"), are flushed to disk, take the old file's mode (or 0666 less the
// umask for a new file) and are renamed over it. A symbolic link keeps pointing where
// it did; the file it points to is the one replaced. On failure the temporary file is
// removed, the old file is left as it was, and EFCreateError is raised. A target
// that is not a regular file, or that this process may not write to, is refused so.
void WriteFileAtomic(const std::string& FileName, std::string_view Data);

// Writes all of Data to the open file Fd, going on after interruptions; false on an
// error, with errno telling which.
bool WriteAll(int Fd, std::string_view Data);

// Makes a write past the process's file-size limit fail with an error instead of
// ending the process by its signal, so that the write's caller can report it and
// remove what it began. Called once at start-up.
void IgnoreFileSizeSignal() noexcept;

} // namespace lf
