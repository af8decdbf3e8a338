// SPDX-License-Identifier: GPL-3.0-or-later
#define QT_TRANSLATE_NOOP(context, text) text
const char* const kName = "Online";
// The macro gets a variable's name here, not a literal.
const char* kText = QT_TRANSLATE_NOOP("tvl::Probe", kName);
