// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvl::test {

// Runs body in a child process whose view of folder is read-only (a read-only bind mount in a
// private mount namespace: as root, permissions stop nothing). A file named in writable stays
// writable inside the folder. Gives body's result, or -1 when the namespace could not be made
// (needs root); body's result must be below 254. Nothing of it reaches the rest of the system or
// this process; only where "/" is no mount point (a chroot) the folder itself is bound onto
// itself here for the time of the call, and nothing else.
int run_with_read_only_folder(const std::string& folder, const std::string& writable,
                              const std::function<int()>& body);
// The same with any number of files that stay writable.
int run_with_read_only_folder(const std::string& folder, const std::vector<std::string>& writable,
                              const std::function<int()>& body);

// Runs body in a child process that sees a fresh tmpfs of the given size over folder (an
// existing folder), in a private mount namespace: a small one fills up as a full disk does, and
// one over a system folder (/opt) gives a test a folder there that nobody else sees. Gives
// body's result, or -1 when that could not be set up (it needs root); body's
// result must be below 255.
int run_with_tmpfs(const std::string& folder, size_t bytes, const std::function<int()>& body);

// Why this run cannot make mount namespaces, or empty when it can.
std::string mount_namespace_unavailable_reason();

}  // namespace tvl::test
