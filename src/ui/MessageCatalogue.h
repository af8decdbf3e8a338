// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

namespace tvl {

// The texts of the libraries without Qt, German as they are written there: the source of their
// translation (context "tvl::Messages"). UTF-8.
QStringList library_messages();

// Puts Qt's translation of each into the libraries' message catalogue; where there is none, the
// German text stays. Called again after a change of translators.
void fill_message_catalogue();

}  // namespace tvl
