#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tvl::test {

// When the file at path last changed, on the system clock: the later of its contents' and (where
// the system keeps one) its entry's change time. Empty when the file cannot be looked at.
std::optional<std::chrono::system_clock::time_point> last_change(const std::string& path);

}  // namespace tvl::test
