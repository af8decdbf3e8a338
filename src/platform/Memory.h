// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tvl {

// Hands the memory the program has freed back to the system. The C library keeps freed memory
// for later use, so a program that ran big once (the viewer on a long log) would otherwise stay
// big for as long as it runs, weeks for a tool in the tray. Does nothing where the C library
// has no call for it.
void return_free_memory();

}  // namespace tvl
