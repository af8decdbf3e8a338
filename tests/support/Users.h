// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tvl::test {

// Users without an account, for the tests of what one user can do to another: numeric ids only,
// so none has a private group. The ids are picked once a run, far above those of real accounts,
// so that runs at the same time keep apart.
struct TTestUser {
    uid_t uid;
    gid_t gid;
};
TTestUser victim();
TTestUser attacker();

// The command run as the user, as setpriv(1) runs it: his ids and no other groups.
std::vector<std::string> as_user(const TTestUser& user, const std::vector<std::string>& command);

// Runs a shell command as the user; its exit code.
int shell_as(const TTestUser& user, const std::string& command);

// Why this run cannot act as other users, or empty when it can (root and setpriv).
std::string other_users_unavailable_reason();

}  // namespace tvl::test
