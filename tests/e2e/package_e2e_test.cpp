// The Debian package built by CPack from this build tree: unpacked into a scratch root,
// it holds the program, the manual page, the query pack and the completions, depends on
// the SQLite library, and the program in it runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "support/placed_texts.hpp"
#include "support/run_quorvel.hpp"
#include "support/temp_tree.hpp"
#include "support/test_db.hpp"

namespace quorvel::testing {
namespace {

namespace stdfs = std::filesystem;
using ::testing::HasSubstr;

std::string source_path(const std::string& rel) {
  return std::string(QUORVEL_SOURCE_DIR) + "/" + rel;
}

// A set, because directory_iterator gives names in no fixed order. A directory that is missing
// makes it throw, which fails the test.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : stdfs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The licence's terms in LICENSE: everything after the copyright line.
std::string licence_terms(const std::string& licence) {
  const std::size_t copyright = licence.find("Copyright (c)");
  const std::size_t terms = licence.find("\n\n", copyright);
  return terms == std::string::npos ? "" : licence.substr(terms + 2);
}

// The terms in the copyright file: the lines of its License paragraph, each behind one
// space, and an empty line written as " .".
std::string licence_in_copyright(const std::string& copyright) {
  // The leading line feed ties the match to the start of a line, and start + 1 below steps past it
  // to reach the end of that same line.
  const std::size_t start = copyright.find("\nLicense: ");
  if (start == std::string::npos) return "";
  std::string terms;
  std::size_t at = copyright.find('\n', start + 1);
  // The paragraph ends at the first line that does not begin with a space, or at the end of the
  // text.
  while (at != std::string::npos && at + 1 < copyright.size() && copyright[at + 1] == ' ') {
    const std::size_t end = copyright.find('\n', at + 1);
    // at + 2 skips the line feed and the one space. On a last line without a line feed `end` is
    // npos, substr stops at the end of the text, and the loop ends.
    const std::string line = copyright.substr(at + 2, end - at - 2);
    // Lines " Permission", " ." and " The" come out as "Permission\n\nThe\n".
    terms += (line == "." ? "" : line) + "\n";
    at = end;
  }
  return terms;
}

TEST(DebianPackageTest, UnpackedItHoldsEverythingInstalledAndTheProgramRuns) {
  for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps", "/usr/bin/file"})
    if (::access(tool, X_OK) != 0)
      GTEST_SKIP() << tool << " is missing (Debian packages dpkg-dev and file)";
  // Uses the cpack that sits beside the cmake which configured this build.
  const std::string cpack = stdfs::path(QUORVEL_CMAKE_COMMAND).parent_path().string() + "/cpack";
  const TempTree out;
  // run_quorvel serves as a general runner here: `program` replaces the binary it starts.
  const RunResult built = run_quorvel({"-G", "DEB", "-B", out.path("pkg")},
                                      {.cwd = QUORVEL_BUILD_DIR, .program = cpack});
  ASSERT_EQ(built.exit_code, 0) << built.out << built.err;
  std::string deb;
  // CPack may leave working files beside the package, so the extension picks it out. With no
  // package `deb` stays empty and the next assertion stops the test.
  for (const auto& e : stdfs::directory_iterator(out.path("pkg")))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_THAT(deb, HasSubstr("quorvel_0.1.0_")) << built.out;

  const RunResult depends = run_quorvel({"-f", deb, "Depends"}, {.program = "/usr/bin/dpkg-deb"});
  EXPECT_THAT(depends.out, HasSubstr("libsqlite3-0"));
  // -x only extracts the files: nothing is installed and no maintainer script runs.
  const RunResult unpacked =
      run_quorvel({"-x", deb, out.path("root")}, {.program = "/usr/bin/dpkg-deb"});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;

  const std::string usr = out.path("root/usr");
  const RunResult version = run_quorvel({"--version"}, {.program = usr + "/bin/quorvel"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "quorvel 0.1.0\n");
  // The program scans its own data directory. The line feed in the expected text ties the path to
  // the start of a row.
  const RunResult scanned =
      run_quorvel({usr + "/share/quorvel", "--format", "csv"}, {.program = usr + "/bin/quorvel"});
  EXPECT_EQ(scanned.exit_code, 0) << scanned.err;
  EXPECT_THAT(scanned.out, HasSubstr("\nqueries/runs.sql,file,"));

  const RunResult page =
      run_quorvel({"-dc", usr + "/share/man/man1/quorvel.1.gz"}, {.program = "/bin/gzip"});
  // The texts name the place the package puts the query pack in.
  EXPECT_EQ(page.out,
            placed_page(read_file(source_path("doc/quorvel.1")), "/usr/share/quorvel/queries"));
  // The expected names come from the source tree, .sql files only, so a query missing from the
  // package fails the comparison, and so does any extra file in it.
  std::set<std::string> queries;
  for (const std::string& name : names_in(source_path("share/queries")))
    if (stdfs::path(name).extension() == ".sql") queries.insert(name);
  EXPECT_EQ(names_in(usr + "/share/quorvel/queries"), queries);
  for (const std::string& name : queries) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_file(usr + "/share/quorvel/queries/" + name),
              placed_query(read_file(source_path("share/queries/" + name)),
                           "/usr/share/quorvel/queries"));
  }
  EXPECT_EQ(read_file(usr + "/share/bash-completion/completions/quorvel"),
            read_file(source_path("completions/quorvel.bash")));
  EXPECT_EQ(read_file(usr + "/share/zsh/vendor-completions/_quorvel"),
            read_file(source_path("completions/_quorvel")));
  EXPECT_EQ(read_file(usr + "/share/fish/vendor_completions.d/quorvel.fish"),
            read_file(source_path("completions/quorvel.fish")));
  // The two files lay out the same terms differently, so each is reduced to plain text before they
  // are compared.
  EXPECT_EQ(licence_in_copyright(read_file(usr + "/share/doc/quorvel/copyright")),
            licence_terms(read_file(source_path("LICENSE"))));
  EXPECT_THAT(read_file(usr + "/share/doc/quorvel/copyright"), HasSubstr("MIT License"));

  // A plain return and not a skip: the checks above have run, and their result should stand.
  if (::access("/usr/bin/lintian", X_OK) != 0) {
    std::cout << "lintian is not installed (Debian package lintian): not checked\n";
    return;
  }
  const RunResult lint = run_quorvel({"--fail-on", "error", deb}, {.program = "/usr/bin/lintian"});
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  EXPECT_THAT(lint.out, ::testing::Not(HasSubstr("E: ")));
}

}  // namespace
}  // namespace quorvel::testing
