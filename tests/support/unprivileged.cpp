#include "support/unprivileged.hpp"

#include <unistd.h>

#include <memory>

#include "support/files.hpp"
#include "support/temp_tree.hpp"

namespace quorvel::testing {
namespace {

const std::vector<std::string> k_drop = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                         "--clear-groups", "--"};

// Whether the user of `prefix` can enter `dir` and run `program` there.
bool runs_in(const std::vector<std::string>& prefix, const std::string& program,
             const std::string& dir) {
  std::vector<std::string> words = prefix;
  words.insert(words.end(), {"/bin/sh", "-c", "cd -- \"$1\" && exec \"$0\" --version"});
  const RunResult run = run_quorvel({dir}, {.cwd = "/", .prefix = words, .program = program});
  return run.exit_code == 0 && run.out.starts_with("quorvel ");
}

// How this machine drops privileges and which quorvel the user can run: found once.
struct Drop {
  std::vector<std::string> prefix;
  std::string program;
  std::string failure;  // empty when the user can run `program`
};

Drop find_drop() {
  if (::geteuid() != 0) return {{}, quorvel_binary(), {}};
  if (::access(k_drop.front().c_str(), X_OK) != 0)
    return {{}, {}, "cannot drop privileges here: no " + k_drop.front()};
  // Some sandboxes forbid changing the user at all.
  const RunResult probe = run_quorvel({}, {.prefix = k_drop, .program = "/bin/true"});
  if (probe.exit_code != 0) return {{}, {}, "cannot drop privileges here: setpriv fails"};
  if (runs_in(k_drop, quorvel_binary(), "/")) return {k_drop, quorvel_binary(), {}};
  // The build lies where the user cannot reach (below a private home, say): a copy in a
  // temporary directory of mode 0755 does, and lives as long as this process.
  static const std::unique_ptr<TempTree> copies = std::make_unique<TempTree>();
  const std::string copy = copies->path("quorvel");
  copies->file("quorvel", read_file(quorvel_binary())).chmod("quorvel", 0755);
  if (runs_in(k_drop, copy, "/")) return {k_drop, copy, {}};
  return {
      {}, {}, "an unprivileged user can run neither " + quorvel_binary() + " nor its copy " + copy};
}

const Drop& drop() {
  static const Drop found = find_drop();
  return found;
}

}  // namespace

UnprivilegedUser::UnprivilegedUser(const std::string& fixture) {
  const Drop& d = drop();
  if (!d.failure.empty()) {
    reason_ = d.failure;
    return;
  }
  if (!d.prefix.empty() && !runs_in(d.prefix, d.program, fixture)) {
    reason_ = "an unprivileged user cannot enter the fixture " + fixture;
    return;
  }
  available_ = true;
  prefix_ = d.prefix;
  program_ = d.program;
}

RunOptions UnprivilegedUser::options(RunOptions base) const {
  base.prefix.insert(base.prefix.end(), prefix_.begin(), prefix_.end());
  base.program = program_;
  return base;
}

}  // namespace quorvel::testing
