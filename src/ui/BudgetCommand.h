// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <ostream>

#include "CommandLine.h"

namespace tvl {

// "tvl budget": shows the hour budget's cycle, used and left hours and projection (text or
// JSON); "tvl budget 40h [--cycle-start N] [--connection PATTERN]..." sets it and "tvl budget
// off" takes it away, in [budget] of the settings file. arguments start with the command's
// name ("tvl budget"). The exit status: 0, 1 when a file cannot be read or written, 2 for a
// value or an option it does not take (nothing written then).
int run_budget(const QStringList& arguments, const TCommandLineContext& context, std::ostream& out,
               std::ostream& err);

}  // namespace tvl
