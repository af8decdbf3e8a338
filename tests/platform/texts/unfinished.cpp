// SPDX-License-Identifier: GPL-3.0-or-later
#define QT_TRANSLATE_NOOP(context, text) text
// A single text, in the context tvl::Probe.
const char* kText = QT_TRANSLATE_NOOP("tvl::Probe", "Halb fertig");
