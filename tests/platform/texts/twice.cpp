// SPDX-License-Identifier: GPL-3.0-or-later
#define QT_TRANSLATE_NOOP(context, text) text
// The same text stands in two contexts, tvl::Probe and tvl::Other.
const char* kOne = QT_TRANSLATE_NOOP("tvl::Probe", "Online");
const char* kOther = QT_TRANSLATE_NOOP("tvl::Other", "Online");
