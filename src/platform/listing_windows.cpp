#include "platform/listing.hpp"
#include "platform/windows_support.hpp"

namespace quorvel::platform {

namespace {

constexpr NTSTATUS k_no_more_files = static_cast<NTSTATUS>(0x80000006UL);
constexpr std::size_t k_buffer_size = 64 * 1024;

}  // namespace

// One native query fills the buffer with many members, each with its attributes and,
// for a reparse point, its tag, so no member needs a call of its own to be typed.
struct DirectoryListing::State {
  std::size_t pos = 0;
  bool have = false;
  alignas(8) unsigned char buffer[k_buffer_size];  // not zero-filled: the query writes what we read
};

DirectoryListing::DirectoryListing(const Handle& dir) : dir_(&dir) {}
DirectoryListing::DirectoryListing(DirectoryListing&& other) noexcept = default;
DirectoryListing& DirectoryListing::operator=(DirectoryListing&& other) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

util::Result<bool> DirectoryListing::next(Member& out) {
  if (!state_) state_.reset(new State);
  State& state = *state_;
  for (;;) {
    if (state.have) {
      const auto* info =
          reinterpret_cast<const FILE_FULL_DIR_INFORMATION*>(state.buffer + state.pos);
      if (info->NextEntryOffset == 0) {
        state.have = false;
      } else {
        state.pos += info->NextEntryOffset;
      }
      const NativeStringView name(info->FileName, info->FileNameLength / sizeof(wchar_t));
      if (name == L"." || name == L"..") continue;
      out.name = name;
      // For a reparse point the listing puts its tag where the extended-attribute size goes.
      out.type = windows::type_of_attributes(info->FileAttributes, info->EaSize);
      return true;
    }
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtQueryDirectoryFile(
        windows::handle_of(*dir_), nullptr, nullptr, nullptr, &io, state.buffer,
        static_cast<ULONG>(k_buffer_size), FileFullDirectoryInformation, FALSE, nullptr, FALSE);
    if (status == k_no_more_files || (NT_SUCCESS(status) && io.Information == 0)) {
      state_.reset();
      return false;
    }
    if (!NT_SUCCESS(status)) return windows::nt_error(status);
    state.pos = 0;
    state.have = true;
  }
}

}  // namespace quorvel::platform
