/*
 * Opens, identifies, reads and writes files through Win32 and the native NT call, by path or by
 * name relative to an open directory. Opens of directories and files first stop at the object
 * itself; settle then uses its reparse tag to refuse it, hand it back or open it again through the
 * reparse point. Metadata and identity come from the open handle, not the path, so they describe
 * the object actually held. Paths bound for CreateFileW pass through usable_path first.
 */
#include <cstring>
#include <optional>

#include "platform/ancestor_of.hpp"
#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/path.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

namespace windows {

// The verbatim prefix turns off the handling of dots, forward slashes and relative paths, so a
// long path is made absolute before it gets one. C:\a\b becomes \\?\C:\a\b, and \\server\share\x
// becomes \\?\UNC\server\share\x. If that fails, the input comes back unchanged and any error is
// left to the open that follows.
NativeString usable_path(const NativeString& path) {
  // Directories allow 12 characters fewer than the classic limit, so the margin covers both.
  constexpr std::size_t k_classic_limit = MAX_PATH - 12;
  if (path.size() < k_classic_limit || path.rfind(L"\\\\?\\", 0) == 0) return path;
  // The first call returns the size with the terminator, the second the length without it. A
  // second result of `needed` or more means the full path grew in between.
  const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  NativeString full(needed, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (got == 0 || got >= needed) return path;
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace windows

namespace {

using windows::handle_of;
using windows::own;

// ERROR_STOPPED_ON_SYMLINK, which the cross headers lack: what refusing a link reports.
constexpr int k_stopped_on_link = 681;
// Lets others open the object for writing or deletion while a handle is held here. A narrower mode
// would also make these opens fail where a writer already has the file open.
constexpr DWORD k_share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What each kind of open asks for. Every open stops at a reparse point rather than
// following it; `follow_data_reparse` says whether one that is not a name surrogate is
// then opened through, as it holds the object's own data.
struct OpenKind {
  ACCESS_MASK access;
  ULONG nt_options;
  bool directory;
};
constexpr OpenKind k_open_directory{
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_DIRECTORY_FILE,
    true};
constexpr OpenKind k_open_file{FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, false};
constexpr OpenKind k_open_attributes{FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, false};

util::Result<Handle> nt_open(const Handle& dir, NativeStringView name, const OpenKind& kind,
                             bool reparse_point) {
  // A UNICODE_STRING counts bytes in 16 bits: 32767 characters make 65534 bytes, which fits, while
  // 32768 would make 65536 and wrap to 0.
  if (name.empty() || name.size() > 32767) return os_error(ERROR_INVALID_NAME);
  UNICODE_STRING object_name;
  object_name.Buffer = const_cast<PWSTR>(name.data());
  object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  // The name is the one the listing gave, so it is looked up exactly as it is.
  InitializeObjectAttributes(&attributes, &object_name, 0, handle_of(dir), nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const ULONG options = kind.nt_options | FILE_SYNCHRONOUS_IO_NONALERT |
                        FILE_OPEN_FOR_BACKUP_INTENT |
                        (reparse_point ? FILE_OPEN_REPARSE_POINT : 0u);
  const NTSTATUS status = ::NtCreateFile(&handle, kind.access, &attributes, &io, nullptr, 0,
                                         k_share_all, FILE_OPEN, options, nullptr, 0);
  if (!NT_SUCCESS(status)) return windows::nt_error(status);
  return own(handle);
}

util::Result<Handle> path_open(const NativeString& path, const OpenKind& kind, bool reparse_point) {
  const NativeString usable = windows::usable_path(path);
  const DWORD flags =
      FILE_FLAG_BACKUP_SEMANTICS | (reparse_point ? FILE_FLAG_OPEN_REPARSE_POINT : 0u);
  const HANDLE handle = ::CreateFileW(usable.c_str(), kind.access, k_share_all, nullptr,
                                      OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OsError::last().error();
  return own(handle);
}

struct Attributes {
  DWORD attributes = 0;
  DWORD tag = 0;
};

util::Result<Attributes> attributes_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info) == 0)
    return OsError::last().error();
  return Attributes{info.FileAttributes, info.ReparseTag};
}

// Finishes an open that stopped at the object itself: a name surrogate is a link, which
// a directory open refuses and a file open hands back for the caller to recognise; any
// other reparse point is opened through by `reopen`, and must still be the same object.
template <class Reopen>
util::Result<Handle> settle(util::Result<Handle> opened, const OpenKind& kind, Reopen reopen) {
  if (!opened) return opened;
  auto attributes = attributes_of(handle_of(*opened));
  if (!attributes) return std::move(attributes).error();
  if (windows::is_name_surrogate(attributes->attributes, attributes->tag))
    return kind.directory ? os_error(k_stopped_on_link) : std::move(opened);
  if ((attributes->attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The first handle stays open until both identities are compared, so its id can't pass to a
    // new object meanwhile. A name switched to another object between the two opens is refused.
    auto through = reopen();
    if (!through) return through;
    auto before = identity_of(*opened);
    auto after = identity_of(*through);
    if (!before) return std::move(before).error();
    if (!after) return std::move(after).error();
    if (!(*before == *after)) return os_error(k_stopped_on_link);
    opened = std::move(through);
    // The attributes so far are those of the reparse point, while the directory check below is
    // about the object now held. If this query fails, the earlier ones stand.
    if (auto again = attributes_of(handle_of(*opened)); again) attributes = again;
  }
  // path_open can't pass nt_options to CreateFileW, so a plain file opened by path as a directory
  // is caught only here.
  if (kind.directory && (attributes->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return os_error(ERROR_DIRECTORY);
  return opened;
}

util::Result<Handle> open_member(const Handle& dir, NativeStringView name, const OpenKind& kind) {
  return settle(nt_open(dir, name, kind, true), kind,
                [&] { return nt_open(dir, name, kind, false); });
}

util::Result<Handle> open_path(const NativeString& path, const OpenKind& kind) {
  return settle(path_open(path, kind, true), kind, [&] { return path_open(path, kind, false); });
}

FileIdentity identity_from(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info) {
  // The 128-bit id where the file system has one (ReFS ids do not fit in 64 bits).
  FILE_ID_INFO id{};
  if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id) != 0) {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::memcpy(&low, id.FileId.Identifier, sizeof low);
    std::memcpy(&high, id.FileId.Identifier + sizeof low, sizeof high);
    return FileIdentity(id.VolumeSerialNumber, high, low);
  }
  // Without a 128-bit id, the halves of the 64-bit index are joined: high 1 and low 2 give
  // 0x100000002.
  return FileIdentity(info.dwVolumeSerialNumber, 0,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

util::Result<BY_HANDLE_FILE_INFORMATION> information_of(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return OsError::last().error();
  return info;
}

util::Result<NativeString> final_path(HANDLE handle) {
  NativeString out(MAX_PATH, L'\0');
  // For a path of 300 characters the first call returns 301, the buffer grows to that, and the
  // second call returns 300, which is below the size and means success. A rename between calls can
  // lengthen the path, hence a loop.
  for (;;) {
    const DWORD got = ::GetFinalPathNameByHandleW(
        handle, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (got == 0) return OsError::last().error();
    // Too small a buffer gives the size needed, terminator included.
    if (got < out.size()) {
      out.resize(got);
      return out;
    }
    out.resize(got);
  }
}

}  // namespace

util::Result<NativeString> canonicalize(const NativeString& path) {
  // Opened the ordinary way, so every link on the way is resolved.
  auto handle = path_open(path, k_open_attributes, false);
  if (!handle) return std::move(handle).error();
  return final_path(handle_of(*handle));
}

// Describes the object at the path itself: a link in last place is not followed, while links in
// earlier components are.
util::Result<Metadata> metadata(const NativeString& path) {
  auto handle = path_open(path, k_open_attributes, true);
  if (!handle) return std::move(handle).error();
  return metadata_of(*handle);
}

util::Result<Metadata> metadata_at(const Handle& dir, NativeStringView name) {
  auto handle = nt_open(dir, name, k_open_attributes, true);
  if (!handle) return std::move(handle).error();
  return metadata_of(*handle);
}

util::Result<Metadata> metadata_of(const Handle& handle) {
  const HANDLE h = handle_of(handle);
  auto info = information_of(h);
  if (!info) return std::move(info).error();
  DWORD tag = 0;
  // The tag takes a second query and means nothing without the reparse flag, so it stays 0 for
  // other objects.
  if ((info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    auto attributes = attributes_of(h);
    if (!attributes) return std::move(attributes).error();
    tag = attributes->tag;
  }
  Metadata out;
  out.type = windows::type_of_attributes(info->dwFileAttributes, tag);
  // A device opened by name is no file of the disk.
  if (out.type == FileType::regular && ::GetFileType(h) != FILE_TYPE_DISK)
    out.type = FileType::other;
  if (out.type != FileType::directory)
    out.size = (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
  out.identity = identity_from(h, *info);
  return out;
}

util::Result<FileIdentity> identity_of(const Handle& handle) {
  auto info = information_of(handle_of(handle));
  if (!info) return std::move(info).error();
  return identity_from(handle_of(handle), *info);
}

util::Result<Handle> open_directory(const NativeString& path) {
  return open_path(path, k_open_directory);
}

util::Result<Handle> open_directory_at(const Handle& dir, NativeStringView name) {
  return open_member(dir, name, k_open_directory);
}

util::Result<Handle> open_file_at(const Handle& dir, NativeStringView name) {
  return open_member(dir, name, k_open_file);
}

util::Result<Handle> open_file(const NativeString& path) {
  return open_path(path, k_open_file);
}

// Reads from the current file position and moves it on. ReadFile takes a 32-bit count, so one call
// asks for at most 1 GiB. A short count is not the end; for a size above 0, a result of 0 is.
util::Result<std::size_t> read_some(const Handle& file, char* data, std::size_t size) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (::ReadFile(handle_of(file), data, wanted, &got, nullptr) != 0) return std::size_t{got};
  const DWORD code = ::GetLastError();
  if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) return std::size_t{0};
  return os_error(static_cast<int>(code));
}

// The offset travels in OVERLAPPED as two halves: 1 << 40 gives Offset 0 and OffsetHigh 256. On a
// synchronous handle ReadFile also moves the file position, so a later read_some goes on from
// where this read ended.
util::Result<std::size_t> read_at(const Handle& file, std::uint64_t offset, char* data,
                                  std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  if (::ReadFile(handle_of(file), data, wanted, &got, &at) != 0) return std::size_t{got};
  const DWORD code = ::GetLastError();
  if (code == ERROR_HANDLE_EOF) return std::size_t{0};
  return os_error(static_cast<int>(code));
}

namespace backend {

// By the path the system records for the child now, which follows renames of its
// ancestors as ".." does elsewhere.
util::Result<Handle> open_ancestor_of(const Handle& child, std::size_t levels) {
  auto path = final_path(handle_of(child));
  if (!path) return std::move(path).error();
  const PathParts parts = split_path(*path);
  if (levels == 0 || parts.names.size() < levels) return os_error(ERROR_PATH_NOT_FOUND);
  const NativeStringView first_gone = parts.names[parts.names.size() - levels];
  NativeString ancestor(NativeStringView(*path).substr(
      0, static_cast<std::size_t>(first_gone.data() - path->data())));
  return open_path(ancestor, k_open_directory);
}

}  // namespace backend

// Follows links, so a link and its target count as the same file. False also covers a path that
// couldn't be opened or identified, so it doesn't prove that the files differ.
bool same_file(const NativeString& a, const NativeString& b) {
  auto ha = path_open(a, k_open_attributes, false);
  auto hb = path_open(b, k_open_attributes, false);
  if (!ha || !hb) return false;
  auto ia = identity_of(*ha);
  auto ib = identity_of(*hb);
  return ia && ib && *ia == *ib;
}

// Creates the file or empties an existing one, so a failed write doesn't leave the old contents in
// place. Other readers are let in meanwhile, other writers are not.
util::Status write_file(const NativeString& path, std::string_view text) {
  const NativeString usable = windows::usable_path(path);
  const HANDLE handle = ::CreateFileW(usable.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return OsError::last().error();
  // `file` owns the handle from here on, so the early return closes it too. The explicit close
  // reports an error that the destructor would drop.
  Handle file = own(handle);
  if (auto written = windows::write_all_handle(handle, text); !written) return written;
  return file.close();
}

}  // namespace quorvel::platform
