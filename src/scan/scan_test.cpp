#include "scan/scan.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os_error.hpp"
#include "report/csv_report.hpp"
#include "support/temp_tree.hpp"
#include "util/parallel.hpp"

namespace quorvel::scan {
namespace {

// One chosen object's call of one kind fails, the object chosen by its name, on whichever
// thread makes the call: a file work's calls (open, metadata, read) as well as the walk's.
class OneFault : public WalkSystem {
 public:
  // listing_cut: the chosen listing fails only after k_cut_after members, and every
  // directory named "sub" cannot be opened, so that its warning has others around it.
  enum class Kind {
    open_directory,
    listing,
    listing_cut,
    open_file,
    metadata,
    read,
    lookup,
    reopen
  };
  static constexpr std::size_t k_cut_after = 6000;
  OneFault(Kind kind, std::string name) : kind_(kind), name_(std::move(name)) {}

  util::Result<platform::Handle> open_directory_at(const platform::Handle& dir,
                                                   platform::NativeStringView name) override {
    if (hits(Kind::open_directory, name)) return fault();
    if (kind_ == Kind::listing_cut && platform::to_text(name) == "sub") return fault();
    auto opened = WalkSystem::open_directory_at(dir, name);
    if (opened && (kind_ == Kind::listing || kind_ == Kind::listing_cut)) remember(*opened, name);

    return opened;
  }
  util::Result<bool> next_member(platform::DirectoryListing& listing,
                                 platform::DirectoryListing::Member& member) override {
    if (kind_ == Kind::listing && is_named(listing.directory())) return fault();
    if (kind_ == Kind::listing_cut && is_named(listing.directory()) &&
        listed_.fetch_add(1) == k_cut_after)
      return fault();
    return WalkSystem::next_member(listing, member);
  }
  util::Result<platform::Handle> open_file_at(const platform::Handle& dir,
                                              platform::NativeStringView name) override {
    if (hits(Kind::open_file, name)) return fault();
    auto opened = WalkSystem::open_file_at(dir, name);
    if (opened && (kind_ == Kind::metadata || kind_ == Kind::read)) remember(*opened, name);
    return opened;
  }
  util::Result<platform::Metadata> metadata_of(const platform::Handle& handle) override {
    if (kind_ == Kind::metadata && is_named(handle)) return fault();
    return WalkSystem::metadata_of(handle);
  }
  util::Result<std::size_t> read_some(const platform::Handle& file, char* data,
                                      std::size_t size) override {
    if (kind_ == Kind::read && is_named(file)) return fault();
    return WalkSystem::read_some(file, data, size);
  }
  util::Result<platform::Metadata> metadata_at(const platform::Handle& dir,
                                               platform::NativeStringView name) override {
    if (hits(Kind::lookup, name)) return fault();
    return WalkSystem::metadata_at(dir, name);
  }
  util::Result<platform::Handle> reopen_ancestor(const platform::Handle* descendant,
                                                 std::size_t levels,
                                                 const platform::NativeString& path,
                                                 const platform::FileIdentity& identity) override {
    if (kind_ == Kind::reopen && path.ends_with(platform::from_text(name_))) return fault();
    return WalkSystem::reopen_ancestor(descendant, levels, path, identity);
  }
  util::Result<platform::Handle> reopen_member(const platform::Handle& parent,
                                               platform::NativeStringView name,
                                               const platform::FileIdentity& identity) override {
    if (hits(Kind::reopen, name)) return fault();
    return WalkSystem::reopen_member(parent, name, identity);
  }

 private:
  static util::Error fault() { return platform::io_error("injected fault"); }
  bool hits(Kind kind, platform::NativeStringView name) const {
    return kind_ == kind && platform::to_text(name) == name_;
  }
  // Handles are told apart by what they are open to, since numbers are reused.
  void remember(const platform::Handle& handle, platform::NativeStringView name) {
    if (platform::to_text(name) != name_) return;
    if (auto id = platform::identity_of(handle)) {
      const std::lock_guard lock(mutex_);
      chosen_ = *id;
    }
  }
  bool is_named(const platform::Handle& handle) {
    auto id = platform::identity_of(handle);
    const std::lock_guard lock(mutex_);
    return id && chosen_ && *id == *chosen_;
  }

  Kind kind_;
  std::string name_;
  std::mutex mutex_;
  std::optional<platform::FileIdentity> chosen_;
  std::atomic<std::size_t> listed_{0};
};

// The CSV table of a scan and the warnings it wrote, on `threads` threads.
struct Output {
  std::string table;
  std::vector<std::string> warnings;
};

Output scan_on(const std::string& root, std::size_t threads, WalkSystem& system,
               std::size_t handles) {
  ScanOptions options;
  options.parts = report::k_csv_report_reads;
  options.system = &system;
  options.directory_handles = handles;
  Output out;
  options.on_warning = [&out](std::string_view line) { out.warnings.emplace_back(line); };
  util::ThreadPool pool(threads, std::size_t{1} << 20, false);
  auto result = scan(platform::from_text(root), options, pool);
  EXPECT_TRUE(result) << result.error().message();
  if (!result) return out;
  auto table = report::render_csv(result->entries(), &pool);
  EXPECT_TRUE(table);
  if (table) out.table = std::move(*table);
  return out;
}

// The scan on 2, 3, 7 and 16 threads, each with the same fault, gives `expected`.
void expect_on_every_thread_count(const std::string& root, OneFault::Kind kind,
                                  const std::string& name, const Output& expected) {
  for (const std::size_t threads : {2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(threads);
    OneFault system(kind, name);
    const Output got = scan_on(root, threads, system, 4 * threads);
    EXPECT_EQ(got.table, expected.table);
    EXPECT_EQ(got.warnings, expected.warnings);
  }
}

// A tree with a little of everything: long and deep directories, a chain that one thread
// cannot hold open at once, and the objects the faults are aimed at.
void make_tree(const testing::TempTree& tree) {
  for (int f = 0; f < 200; ++f) tree.file("long/f" + std::to_string(f), "line\n");
  std::string dir = "deep";
  for (int level = 0; level < 14; ++level) {
    dir += "/l" + std::to_string(level);
    tree.file(dir + "/x", "x\n").file(dir + "/side/y", "y\n");
  }
  for (int d = 0; d < 8; ++d)
    tree.file("w" + std::to_string(d) + "/a/b", "b\n").file("w" + std::to_string(d) + "/c", "c");
  tree.file("target/inside", "in\n").file("long/chosen", "chosen\n").file("w3/a/chosen.txt", "t\n");
  tree.symlink("w5/link", "nowhere");
}

TEST(ScanTest, OneFailingCallGivesTheOneThreadOutputOnAnyNumberOfThreads) {
  const testing::TempTree tree;
  make_tree(tree);
  using Kind = OneFault::Kind;
  const struct {
    Kind kind;
    const char* name;
    const char* shows;  // what the fault leaves in the output
  } faults[] = {
      {Kind::open_directory, "target", "IO error for operation on"},
      {Kind::listing, "target", "injected fault"},
      {Kind::open_file, "chosen", "read error: injected fault"},
      {Kind::metadata, "chosen.txt", "metadata unavailable"},
      {Kind::read, "chosen", "read error: injected fault"},
      {Kind::lookup, "link", "metadata unavailable"},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    OneFault one_thread(fault.kind, fault.name);
    const Output expected = scan_on(tree.root(), 1, one_thread, 10);
    const std::string all = expected.table + "\n" + ::testing::PrintToString(expected.warnings);
    EXPECT_THAT(all, ::testing::HasSubstr(fault.shows));
    expect_on_every_thread_count(tree.root(), fault.kind, fault.name, expected);
  }
}

// A listing long enough to go out in steps while it is still being read, with
// subdirectories and a failure among its later members: every thread count gives the
// one-thread output, the warning at its place among the members.
TEST(ScanTest, ALongListingHandedOutInStepsKeepsItsOrderAndItsFailure) {
  const testing::TempTree tree;
  for (int f = 0; f < 9000; ++f) {
    const std::string name = "huge/f" + std::to_string(f);
    if (f % 1500 == 7) {
      tree.file(name + "/inner", "inner\n").file(name + "/sub/x", "x\n");
    } else {
      tree.file(name, "line\n");
    }
  }
  for (int d = 0; d < 4; ++d) tree.file("other" + std::to_string(d) + "/x", "x\n");
  const struct {
    OneFault::Kind kind;
    const char* name;
  } faults[] = {{OneFault::Kind::listing_cut, "huge"}, {OneFault::Kind::open_file, "f8000"}};
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.name);
    OneFault one_thread(fault.kind, fault.name);
    const Output expected = scan_on(tree.root(), 1, one_thread, 10);
    const std::string all = expected.table + ::testing::PrintToString(expected.warnings);
    EXPECT_THAT(all, ::testing::HasSubstr("injected fault"));
    expect_on_every_thread_count(tree.root(), fault.kind, fault.name, expected);
  }
}

TEST(ScanTest, AParentThatCannotBeReopenedLosesOnlyWhatLayBelowIt) {
  // Reopening happens only where the handles run short, and so on one thread in the
  // chain of this tree; on many, where and whether it happens depends on their timing,
  // so what can be asked there is that nothing but what lay below the lost directory is
  // missing and that each warning says what was lost.
  const testing::TempTree tree;
  make_tree(tree);
  const Output whole = scan_on(tree.root(), 1, WalkSystem::real(), 1000);
  const auto rows = [](const std::string& table) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < table.size(); at = end + 1) {
      end = table.find('\n', at);
      lines.push_back(table.substr(at, end - at));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  for (const std::size_t threads : {1u, 2u, 7u}) {
    SCOPED_TRACE(threads);
    OneFault system(OneFault::Kind::reopen, "l3");
    const Output got = scan_on(tree.root(), threads, system, threads == 1 ? 10 : 3 * threads);
    const std::vector<std::string> have = rows(got.table);
    const std::vector<std::string> all = rows(whole.table);
    EXPECT_TRUE(std::includes(all.begin(), all.end(), have.begin(), have.end()));
    for (const std::string& w : got.warnings)
      EXPECT_THAT(w, ::testing::EndsWith("/l3: injected fault\n"));
    if (threads == 1) {
      EXPECT_EQ(got.warnings.size(), 1u);
    }
  }
}

TEST(ScanTest, AnEntryWhoseTextDoesNotSpellItsNamesKeepsItsPathAsWalked) {
  // A backslash and a byte that is not UTF-8: the text says "/" and U+FFFD, the absolute
  // path what the system has, on every thread.
  const testing::TempTree tree;
  tree.file("d/back\\slash", "x").file("d/bad\xFFname", "y").file("d/plain", "z");
  for (const std::size_t threads : {1u, 3u}) {
    util::ThreadPool pool(threads, std::size_t{1} << 20, false);
    auto result = scan(platform::from_text(tree.root()), ScanOptions{}, pool);
    ASSERT_TRUE(result);
    std::vector<std::string> paths;
    for (const Entry& e : result->entries())
      paths.push_back(e.rel_path + " " + platform::to_text(result->abs_path(e)));
    const std::string root = tree.root();
    EXPECT_EQ(paths, (std::vector<std::string>{
                         ". " + root, "d " + root + "/d", "d/back/slash " + root + "/d/back\\slash",
                         "d/bad\xEF\xBF\xBDname " + root + "/d/bad\xEF\xBF\xBDname",
                         "d/plain " + root + "/d/plain"}));
    // The native path itself, not a copy made from the text.
    for (const Entry& e : result->entries()) {
      if (e.rel_path.starts_with("d/bad")) {
        EXPECT_EQ(result->abs_path(e), platform::from_text(root + "/d/bad\xFFname"));
      }
    }
  }
}

}  // namespace
}  // namespace quorvel::scan
