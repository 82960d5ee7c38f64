/*
 * Runs the Windows file functions against real files in a temporary directory, and checks the wall
 * clock as well. Each file system test builds its own small tree, acts on it through handles or
 * paths, and compares contents, types, identities and error endings with what it set up. TempDir
 * makes and removes the tree; it is declared first in each test, so handles declared after it are
 * closed before the removal starts.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/listing.hpp"
#include "platform/path.hpp"

namespace quorvel::platform {
namespace {

// A fresh directory below the system's temporary directory, removed with its members.
class TempDir {
 public:
  // GetTempPathW returns a path that ends in a backslash, so the name is appended directly. The
  // process id keeps test processes running at the same time apart, and the tick count separates
  // directories made one after another.
  TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD got = ::GetTempPathW(MAX_PATH + 1, base);
    path_ = std::wstring(base, got) + L"quorvel-" + std::to_wstring(::GetCurrentProcessId()) +
            L"-" + std::to_wstring(::GetTickCount64());
    EXPECT_NE(::CreateDirectoryW(path_.c_str(), nullptr), 0);
  }
  ~TempDir() { remove(path_); }
  [[nodiscard]] std::wstring at(const std::wstring& rel) const { return path_ + L"\\" + rel; }
  void file(const std::wstring& rel, std::string_view bytes) const {
    EXPECT_TRUE(write_file(at(rel), bytes));
  }
  void dir(const std::wstring& rel) const {
    EXPECT_NE(::CreateDirectoryW(at(rel).c_str(), nullptr), 0);
  }

 private:
  // Empties the directory depth first, because RemoveDirectoryW takes only an empty one. The
  // entries "." and ".." must be skipped, or the recursion would enter the same directory again or
  // climb out of it. Failures are ignored.
  static void remove(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring member = path + L"\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          remove(member);
        } else {
          ::DeleteFileW(member.c_str());
        }
      } while (::FindNextFileW(find, &found) != 0);
      ::FindClose(find);
    }
    ::RemoveDirectoryW(path.c_str());
  }
  std::wstring path_;
};

// A failed read ends the loop just as the end of the file does, so it shows up as missing text in
// the caller's comparison.
std::string read_all(const Handle& file) {
  std::string out;
  char buffer[4096];
  for (;;) {
    auto got = read_some(file, buffer, sizeof buffer);
    if (!got || *got == 0) return out;
    out.append(buffer, *got);
  }
}

TEST(FsWindowsTest, CanonicalPathKeepsTheVerbatimPrefixWithDotsResolved) {
  const TempDir tmp;
  tmp.dir(L"sub");
  // The dots have to be resolved before the result carries the verbatim prefix, since Windows
  // takes "." and ".." literally in such a path.
  auto canonical = canonicalize(tmp.at(L"sub\\.\\..\\sub"));
  ASSERT_TRUE(canonical) << canonical.error().message();
  EXPECT_EQ(canonical->rfind(L"\\\\?\\", 0), 0u) << to_text(*canonical);
  EXPECT_TRUE(canonical->ends_with(L"\\sub")) << to_text(*canonical);
  for (const NativeStringView name : split_path(*canonical).names) {
    EXPECT_NE(name, L".");
    EXPECT_NE(name, L"..");
  }
  // canonicalize opens the object, so a path to nothing fails with error 2, file not found.
  auto missing = canonicalize(tmp.at(L"nosuch"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().ends_with(" (os error 2)")) << missing.error().message();
}

TEST(FsWindowsTest, ListsAndOpensMembersRelativeToTheirDirectory) {
  const TempDir tmp;
  tmp.file(L"a.txt", "hi\n");
  tmp.dir(L"d");
  auto root = canonicalize(tmp.at(L""));
  ASSERT_TRUE(root);
  auto dir = open_directory(*root);
  ASSERT_TRUE(dir) << dir.error().message();

  std::map<std::wstring, FileType> listed;
  DirectoryListing listing(*dir);
  DirectoryListing::Member member;
  for (;;) {
    auto more = listing.next(member);
    ASSERT_TRUE(more) << more.error().message();
    if (!*more) break;
    // The name is copied into a key of its own before the next call reuses `member`. The map also
    // sorts the names, so the order of the listing doesn't matter.
    listed[std::wstring(member.name)] = member.type;
  }
  EXPECT_EQ(listed, (std::map<std::wstring, FileType>{{L"a.txt", FileType::regular},
                                                      {L"d", FileType::directory}}));

  auto file_meta = metadata_at(*dir, L"a.txt");
  ASSERT_TRUE(file_meta);
  EXPECT_EQ(file_meta->type, FileType::regular);
  EXPECT_EQ(file_meta->size, 3u);
  auto dir_meta = metadata_at(*dir, L"d");
  ASSERT_TRUE(dir_meta);
  EXPECT_EQ(dir_meta->type, FileType::directory);
  EXPECT_EQ(dir_meta->size, 0u);

  auto file = open_file_at(*dir, L"a.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(*file), "hi\n");
  // A read at an offset gives what lies from there on, and nothing at or past the end.
  char bytes[8] = {};
  // In the three bytes "hi\n", offset 1 leaves two and offset 3 is exactly the end. The offset 1
  // << 40 has only zeros in its low 32 bits, so dropping the high half would read from the start
  // and fail the test.
  for (const auto& [offset, expected] :
       {std::pair<std::uint64_t, std::string_view>{1, "i\n"}, {3, ""}, {1ULL << 40, ""}}) {
    auto got = read_at(*file, offset, bytes, sizeof bytes);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string_view(bytes, *got), expected) << offset;
  }
  // Opening a directory as a file is not refused here: the caller checks what it got.
  auto not_file = open_file_at(*dir, L"d");
  ASSERT_TRUE(not_file);
  EXPECT_EQ(metadata_of(*not_file)->type, FileType::directory);

  // Error 267 is ERROR_DIRECTORY: the name exists but is not a directory.
  auto not_dir = open_directory_at(*dir, L"a.txt");
  ASSERT_FALSE(not_dir);
  EXPECT_TRUE(not_dir.error().message().ends_with(" (os error 267)")) << not_dir.error().message();
  auto missing = metadata_at(*dir, L"nosuch");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().ends_with(" (os error 2)")) << missing.error().message();
}

TEST(FsWindowsTest, WrittenFileHoldsLineFeedsUnchangedAndIsEmptiedWhenWrittenAgain) {
  const TempDir tmp;
  ASSERT_TRUE(write_file(tmp.at(L"out.txt"), "a\nb\n\n"));
  auto first = open_file(tmp.at(L"out.txt"));
  ASSERT_TRUE(first);
  EXPECT_EQ(read_all(*first), "a\nb\n\n");
  // `first` is still open here. The write succeeds because that handle shares write access and
  // write_file in turn shares read access. The shorter text would show any leftover of the old
  // five bytes.
  ASSERT_TRUE(write_file(tmp.at(L"out.txt"), "c"));
  auto second = open_file(tmp.at(L"out.txt"));
  ASSERT_TRUE(second);
  EXPECT_EQ(read_all(*second), "c");

  // Two spellings of one path give the same identity, while equal contents in another file don't.
  // A path that can't be opened counts as different.
  EXPECT_TRUE(same_file(tmp.at(L"out.txt"), tmp.at(L".\\out.txt")));
  tmp.file(L"other.txt", "c");
  EXPECT_FALSE(same_file(tmp.at(L"out.txt"), tmp.at(L"other.txt")));
  EXPECT_FALSE(same_file(tmp.at(L"out.txt"), tmp.at(L"nosuch")));
}

// Wine announces itself by an export of its own in ntdll.
bool under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(FsWindowsTest, ReopensAParentByIdentityEvenWhenItsPathNowNamesAnother) {
  if (under_wine()) GTEST_SKIP() << "Wine keeps the path a handle was opened by, renames aside";
  const TempDir tmp;
  tmp.dir(L"p");
  tmp.dir(L"p\\c");
  auto parent_path = canonicalize(tmp.at(L"p"));
  ASSERT_TRUE(parent_path);
  FileIdentity parent_identity;
  Handle child;
  {
    // The parent's handle closes at the end of this block, so only its identity, its old path and
    // the child's handle are left to find it again.
    auto parent = open_directory(*parent_path);
    ASSERT_TRUE(parent);
    parent_identity = *identity_of(*parent);
    auto opened = open_directory_at(*parent, L"c");
    ASSERT_TRUE(opened);
    child = std::move(*opened);
  }
  // The walked path now leads to another directory; the child still knows its parent.
  ASSERT_NE(::MoveFileW(tmp.at(L"p").c_str(), tmp.at(L"moved").c_str()), 0);
  tmp.dir(L"p");
  // One level above the child is the renamed directory, which still has the recorded identity,
  // although the path passed in now leads to the new "p".
  auto again = reopen_ancestor(&child, 1, *parent_path, parent_identity);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(*identity_of(*again), parent_identity);

  // Without a child there is only the path to go by. It opens the new "p", whose identity differs,
  // so an error is expected rather than the wrong directory.
  auto by_path = reopen_ancestor(nullptr, 0, *parent_path, parent_identity);
  ASSERT_FALSE(by_path);
  EXPECT_EQ(by_path.error().message(), "directory changed during the walk");
}

TEST(ClockWindowsTest, ReadsTheWallClockInHundredNanosecondSteps) {
  const UtcTime now = utc_now();
  const auto reference = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
  // The two clocks are read one after the other and the reference is cut to whole seconds, so a
  // few seconds of difference are allowed.
  EXPECT_LE(std::abs(now.seconds - static_cast<std::int64_t>(reference)), 5);
  EXPECT_LT(now.nanoseconds, 1'000'000'000u);
  // Windows counts time in steps of 100 ns, so 1234567 steps into a second are 123456700 ns and
  // the last two digits stay zero.
  EXPECT_EQ(now.nanoseconds % 100, 0u);
}

}  // namespace
}  // namespace quorvel::platform
