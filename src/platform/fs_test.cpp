/*
 * Checks the file layer against real temporary directory trees. The fixture tests lead
 * reopen_ancestor() through its two attempts, up from a child handle and then by path, and pin
 * down which finding becomes the error's message and which its cause. The other tests cover links,
 * directory listing and writing whole files.
 */
#include "platform/fs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/listing.hpp"
#include "platform/os_error.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::platform {
namespace {

// Compared with the message word for word, so a change to the wording in the implementation has to
// be made here too.
constexpr std::string_view k_changed = "directory changed during the walk";

// Uses EXPECT because ASSERT needs a function returning void. On failure the test goes on with a
// default identity, and the recorded failure still marks it as failed.
FileIdentity identity_at(const std::string& path) {
  auto meta = metadata(from_text(path));
  EXPECT_TRUE(meta.has_value()) << path;
  return meta ? meta->identity : FileIdentity();
}

Handle open_dir(const std::string& path) {
  auto opened = open_directory(from_text(path));
  EXPECT_TRUE(opened.has_value()) << path;
  return opened ? std::move(*opened) : Handle();
}

// Each test gets its own fresh tree, with a chain three directories deep and a sibling that is
// never an ancestor of it.
class ReopenAncestorTest : public ::testing::Test {
 protected:
  ReopenAncestorTest() { tree_.dir("a/b/c").dir("other"); }

  testing::TempTree tree_;
};

TEST_F(ReopenAncestorTest, ReachesTheParentThroughTheChildOrItsPath) {
  const FileIdentity a = identity_at(tree_.path("a"));
  const Handle child = open_dir(tree_.path("a/b"));
  // Through "..": the path given need not even lead anywhere.
  auto up = reopen_ancestor(&child, 1, from_text(tree_.path("nowhere")), a);
  ASSERT_TRUE(up.has_value()) << up.error().message();
  EXPECT_EQ(identity_of(*up).has_value() ? *identity_of(*up) : FileIdentity(), a);
  // Without a child handle, by path.
  auto by_path = reopen_ancestor(nullptr, 0, from_text(tree_.path("a")), a);
  ASSERT_TRUE(by_path.has_value()) << by_path.error().message();
  // The path serves when ".." leads elsewhere.
  const Handle stranger = open_dir(tree_.path("other"));
  // The parent of "other" is the tree's root, not "a", so the first attempt is rejected by
  // identity and the path has to succeed.
  auto fallback = reopen_ancestor(&stranger, 1, from_text(tree_.path("a")), a);
  ASSERT_TRUE(fallback.has_value()) << fallback.error().message();
  // Several levels up at once.
  const Handle grandchild = open_dir(tree_.path("a/b/c"));
  // Two levels up from a/b/c is a. The path leads nowhere, so success can only come from the way
  // up.
  auto two_up = reopen_ancestor(&grandchild, 2, from_text(tree_.path("nowhere")), a);
  ASSERT_TRUE(two_up.has_value()) << two_up.error().message();
  EXPECT_EQ(identity_of(*two_up).has_value() ? *identity_of(*two_up) : FileIdentity(), a);
  // One level up is a/b, an existing directory with the wrong identity. That finding outranks the
  // missing path.
  auto one_up_is_not_it = reopen_ancestor(&grandchild, 1, from_text(tree_.path("nowhere")), a);
  ASSERT_FALSE(one_up_is_not_it.has_value());
  EXPECT_EQ(one_up_is_not_it.error().message(), k_changed);
}

// The expected identity belongs to "other", while the way up from a/b reaches "a", so the first
// attempt always ends in a mismatch here.
TEST_F(ReopenAncestorTest, AnotherDirectoryIsAChangeWhateverTheOtherAttemptMet) {
  const FileIdentity other = identity_at(tree_.path("other"));
  const Handle child = open_dir(tree_.path("a/b"));
  // Both attempts find the wrong directory.
  auto both = reopen_ancestor(&child, 1, from_text(tree_.path("a")), other);
  ASSERT_FALSE(both.has_value());
  EXPECT_EQ(both.error().message(), k_changed);
  // ".." finds the wrong one and the path nothing: still a change, the path's cause kept.
  auto missing = reopen_ancestor(&child, 1, from_text(tree_.path("gone")), other);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), k_changed);
  ASSERT_EQ(missing.error().causes().size(), 1u);
  EXPECT_THAT(missing.error().causes()[0], ::testing::HasSubstr("(os error "));
  // Without a child, the path alone decides.
  auto alone = reopen_ancestor(nullptr, 0, from_text(tree_.path("a")), other);
  ASSERT_FALSE(alone.has_value());
  EXPECT_EQ(alone.error().message(), k_changed);
  EXPECT_TRUE(alone.error().causes().empty());
}

#if !defined(_WIN32)
TEST_F(ReopenAncestorTest, KeepsTheCauseOfTheFirstAttemptAboveTheFallbacks) {
  // ".." of something that is no directory fails, and so does a path too long to open:
  // the first failure is the finding, the path's length only its cause.
  tree_.file("f", "x");
  // A regular file's handle stands in for the child: looking up ".." relative to it fails with
  // ENOTDIR before any identity can be compared.
  auto file = open_file(from_text(tree_.path("f")));
  ASSERT_TRUE(file.has_value());
  // A single component of 300 bytes exceeds the usual limit of 255, so the second attempt fails
  // for a different reason than the first and the two can be told apart.
  const NativeString too_long = from_text(tree_.path(std::string(300, 'n')));
  auto failed = reopen_ancestor(&*file, 1, too_long, identity_at(tree_.path("a")));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "Not a directory (os error 20)");
  ASSERT_EQ(failed.error().causes().size(), 1u);
  EXPECT_EQ(failed.error().causes()[0], "File name too long (os error 36)");
}

// Here the order turns around: the second attempt's mismatch becomes the message, and the first
// attempt's system error moves down to be the cause.
TEST_F(ReopenAncestorTest, AWayUpThatFailsWhileThePathLeadsElsewhereIsAChangeWithItsCause) {
  tree_.file("f", "x");
  auto file = open_file(from_text(tree_.path("f")));
  ASSERT_TRUE(file.has_value());
  auto failed =
      reopen_ancestor(&*file, 1, from_text(tree_.path("other")), identity_at(tree_.path("a")));
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), k_changed);
  ASSERT_EQ(failed.error().causes().size(), 1u);
  EXPECT_EQ(failed.error().causes()[0], "Not a directory (os error 20)");
}
#endif

// Links are tried both as a member of an open directory and as a path. Opening through the real
// directory d then shows that the refusals come from the links, not from their targets.
TEST(FsTest, NeverFollowsALink) {
  const testing::TempTree tree;
  tree.dir("d").file("d/f", "abc").symlink("to_d", "d").symlink("to_f", "d/f");
  const Handle root = open_dir(tree.root());
  auto link = metadata_at(root, from_text("to_d"));
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->type, FileType::symlink);
  EXPECT_FALSE(open_directory_at(root, from_text("to_d")).has_value());
  EXPECT_FALSE(open_file_at(root, from_text("to_f")).has_value());
  EXPECT_FALSE(open_directory(from_text(tree.path("to_d"))).has_value());
  // The directory handle is a temporary that lasts until the end of this statement; the opened
  // file does not depend on it afterwards.
  auto file = open_file_at(open_dir(tree.path("d")), from_text("f"));
  ASSERT_TRUE(file.has_value());
  auto meta = metadata_of(*file);
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->type, FileType::regular);
  EXPECT_EQ(meta->size, 3u);
  EXPECT_EQ(meta->identity, identity_at(tree.path("d/f")));
  EXPECT_FALSE(meta->identity == identity_at(tree.path("d")));
}

TEST(FsTest, ListsEveryMemberOnceWithoutDotEntries) {
  const testing::TempTree tree;
  std::set<std::string> expected;
  // The 300 names alone come to 8590 bytes, so the listing has to deliver far more than a handful
  // of entries.
  for (int i = 0; i < 300; ++i) {
    const std::string name = "member-with-a-longer-name-" + std::to_string(i);
    tree.file(name, "");
    expected.insert(name);
  }
  tree.dir("sub").symlink("link", "sub");
  expected.insert("sub");
  expected.insert("link");
  const Handle dir = open_dir(tree.root());
  DirectoryListing listing(dir);
  std::set<std::string> seen;
  DirectoryListing::Member member;
  for (;;) {
    // Two outcomes are kept apart: an error fails the test, while a false value is the normal end
    // of the listing.
    auto more = listing.next(member);
    ASSERT_TRUE(more.has_value()) << more.error().message();
    if (!*more) break;
    const std::string name = to_text(member.name);
    // A set ignores a repeated insert, so the final comparison would miss a duplicate; the flag
    // returned by insert() catches it here. "." and ".." would show up in that comparison as
    // unexpected names.
    EXPECT_TRUE(seen.insert(name).second) << name;
    // A listing may leave the type unknown; what it says must be true.
    const FileType type = member.type;
    if (type == FileType::unknown) continue;
    const FileType want = name == "sub"    ? FileType::directory
                          : name == "link" ? FileType::symlink
                                           : FileType::regular;
    EXPECT_EQ(type, want) << name;
  }
  EXPECT_EQ(seen, expected);
}

TEST(FsTest, WriteFileReplacesTheContentAndReportsFailures) {
  // The old content has 14 bytes and the new one 4. A size of 4 shows that the file was emptied
  // first and that the line feed was not widened to two bytes.
  const testing::TempTree tree{{"out.txt", "old and longer"}};
  ASSERT_TRUE(write_file(from_text(tree.path("out.txt")), "new\n").has_value());
  auto meta = metadata(from_text(tree.path("out.txt")));
  ASSERT_TRUE(meta.has_value());
  EXPECT_EQ(meta->size, 4u);
  // Creating a file does not create its parent directory, so this write fails at the open.
  const util::Status failed = write_file(from_text(tree.path("missing/out.txt")), "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_THAT(failed.error().message(), ::testing::EndsWith(")"));
  // The two spellings differ as strings, so equality has to come from the object they lead to.
  EXPECT_TRUE(same_file(from_text(tree.path("out.txt")), from_text(tree.path("./out.txt"))));
  EXPECT_FALSE(same_file(from_text(tree.path("out.txt")), from_text(tree.root())));
}

}  // namespace
}  // namespace quorvel::platform
