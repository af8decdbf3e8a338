// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tvl::test {

// Runs work in a child process whose address space may grow by at most `room` bytes beyond what
// it has at the start (ulimit -v), so that a reader that holds a long line whole fails there.
// The text work gives back, empty when all went well; or why the child failed (an exception, a
// signal). Not for the sanitizer run, whose shadow memory needs all the address space it can get.
std::string run_within_memory(size_t room, const std::function<std::string()>& work);

// A line of `size` bytes without any line end or ";" in it.
std::string long_line(size_t size);

}  // namespace tvl::test
