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

// A copy of a program in folder (made when missing, 0755), which other users can run: the
// build tree may lie where only root may enter (/root in the fresh-machine check). Programs
// that find their kin beside themselves (tvl and tvl-service) are copied into one folder.
std::string copy_for_others(const std::string& program, const std::string& folder);

// Why this run cannot act as other users, or empty when it can (root and setpriv).
std::string other_users_unavailable_reason();

}  // namespace tvl::test
