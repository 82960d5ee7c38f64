#pragma once

#include <string>
#include <vector>

#include "support/run_quorvel.hpp"

namespace quorvel::testing {

// Runs of the built quorvel as a user without privileges, for tests of permission denied.
// Whether that is possible depends on the machine and on where the build and the fixture
// live (a build below a private home cannot be run by another user), so the check runs
// the very program on the very fixture before any test relies on it.
class UnprivilegedUser {
 public:
  // Checks that such a user can run quorvel with `fixture` as its working directory.
  // When this process is root, privileges are dropped with setpriv, and a build that user
  // cannot reach is run from a copy in a temporary directory the user can reach.
  explicit UnprivilegedUser(const std::string& fixture);

  [[nodiscard]] bool available() const { return available_; }
  // Whether the runs change user: only root can, and a process that is not root is an
  // unprivileged user already.
  [[nodiscard]] bool changes_user() const { return !prefix_.empty(); }
  // Why the user is not available; the reason a test skips with.
  [[nodiscard]] const std::string& reason() const { return reason_; }

  // `base` run as the user: the privilege-dropping words go after base's own prefix (so
  // a wrapper there still applies), and the program is the one the user can run.
  [[nodiscard]] RunOptions options(RunOptions base = {}) const;

 private:
  bool available_ = false;
  std::string reason_;
  std::vector<std::string> prefix_;
  std::string program_;
};

}  // namespace quorvel::testing
