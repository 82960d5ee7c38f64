#include "store/database_path.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/sqlite.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::store {
namespace {

struct Case {
  std::string name;
  std::optional<std::string> file;  // what the name opens; nothing for no file
};

const Case k_cases[] = {
    // Plain names are paths as they stand, "%" and "?" included.
    {"runs.db", "runs.db"},
    {"/var/lib/runs.db", "/var/lib/runs.db"},
    {"a%41?b#c", "a%41?b#c"},
    {"File:runs.db", "File:runs.db"},  // the scheme is matched as written
    {":memory:", std::nullopt},
    {"", std::nullopt},
    // URIs: an empty or "localhost" authority, the path up to "?" or "#", %XX decoded.
    {"file:runs.db", "runs.db"},
    {"file:./sub/runs.db", "./sub/runs.db"},
    {"file:/abs/runs.db", "/abs/runs.db"},
    {"file:///abs/runs.db", "/abs/runs.db"},
    {"file://localhost/abs/runs.db", "/abs/runs.db"},
    {"file://elsewhere/abs/runs.db", std::nullopt},
    {"file://LOCALHOST/abs/runs.db", std::nullopt},
    {"file:runs.db?mode=rwc&cache=private", "runs.db"},
    {"file:runs.db#part", "runs.db"},
    {"file:runs.db#a?mode=memory", "runs.db"},
    {"file:r%75ns%2Edb", "runs.db"},
    {"file:runs%3Fx.db", "runs?x.db"},
    {"file:runs%zz.db", "runs%zz.db"},  // not an escape: kept
    {"file:runs%4", "runs%4"},
    {"file:runs.db%00ignored?mode=rwc", "runs.db"},
    // Names that open no file.
    {"file:", std::nullopt},
    {"file://", std::nullopt},
    {"file::memory:", std::nullopt},
    {"file::memory:?cache=shared", std::nullopt},
    {"file:runs.db?mode=memory", std::nullopt},
    {"file:runs.db?mode=memory&mode=rwc", "runs.db"},  // the last mode decides
    {"file:runs.db?mode=m%65mory", std::nullopt},
    {"file:runs.db?vfs=memdb", std::nullopt},
    {"file:runs.db?mode=bogus", std::nullopt},  // refused before anything is written
};

TEST(DatabaseFilePathTest, ResolvesNamesAsTheConnectionReadsThem) {
  for (const Case& c : k_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(database_file_path(c.name), c.file);
  }
}

// The names of what `dir` holds, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& member : std::filesystem::directory_iterator(dir))
    names.push_back(member.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DatabaseFilePathTest, TheConnectionCreatesTheFileTheNameResolvesTo) {
  // Held against the library itself: opening a name that resolves to a file creates
  // exactly that file, and one that resolves to none creates nothing here (or fails).
  // Names that reach outside the working directory are left out.
  const std::filesystem::path before = std::filesystem::current_path();
  for (const Case& c : k_cases) {
    if (c.name.find('/') != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    const testing::TempTree tree;
    std::filesystem::current_path(tree.root());
    {
      auto db = Database::open(c.name, 0);
      if (db) {
        EXPECT_EQ(sqlite3_exec(db->get(), "CREATE TABLE t(x)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
      }
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(names_in(tree.root()),
              c.file ? std::vector<std::string>{*c.file} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quorvel::store
