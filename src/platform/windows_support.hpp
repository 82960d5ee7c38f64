#pragma once

// Helpers shared by the Windows backend files; nothing outside src/platform includes this.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <string_view>

#include "platform/fs.hpp"
#include "platform/handle.hpp"
#include "platform/native_string.hpp"
#include "util/error.hpp"

// The native directory query, exported by ntdll but not declared by the user-mode headers.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apc_routine,
                                               PVOID apc_context, PIO_STATUS_BLOCK io_status,
                                               PVOID buffer, ULONG length,
                                               FILE_INFORMATION_CLASS info_class,
                                               BOOLEAN single_entry, PUNICODE_STRING mask,
                                               BOOLEAN restart);

namespace quorvel::platform::windows {

inline HANDLE handle_of(const Handle& handle) {
  return reinterpret_cast<HANDLE>(handle.raw());
}
inline Handle own(HANDLE handle) {
  return Handle(reinterpret_cast<Handle::Raw>(handle));
}

// The error value of a failed native call, by the Windows error code it stands for.
util::Error nt_error(NTSTATUS status);

// Whether a reparse point with these attributes and tag stands for another name (a
// symbolic link, a junction, ...), which the walk must never follow. Other reparse points
// (deduplicated or cloud files, ...) are the files they hold.
inline bool is_name_surrogate(DWORD attributes, DWORD tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(tag);
}

// The kind of object from its attributes and reparse tag; a member the listing names with
// neither the directory nor a surrogate mark is taken for a regular file.
inline FileType type_of_attributes(DWORD attributes, DWORD tag) {
  if (is_name_surrogate(attributes, tag)) return FileType::symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::directory;
  return FileType::regular;
}

// A path the file functions accept: as given, or with the verbatim prefix where it is too
// long for the classic limit (which the prefix lifts).
NativeString usable_path(const NativeString& path);

// Writes all of `text` to the handle, retrying short writes.
util::Status write_all_handle(HANDLE handle, std::string_view text);

}  // namespace quorvel::platform::windows
