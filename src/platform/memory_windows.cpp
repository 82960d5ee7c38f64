#include "platform/memory.hpp"

namespace quorvel::platform {

// Committed memory is made present by its first write; nothing here asks for it sooner.
void populate(void*, std::size_t) noexcept {}

}  // namespace quorvel::platform
