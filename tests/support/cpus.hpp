#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::testing {

// The CPUs this test process may run on, and the first of them.
std::size_t usable_cpus(std::size_t* first = nullptr);

// Words that run what follows them on the first of those CPUs alone: the one-CPU run.
std::vector<std::string> on_one_cpu();

}  // namespace quorvel::testing
