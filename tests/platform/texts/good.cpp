// SPDX-License-Identifier: GPL-3.0-or-later
// What the table takes: each context's texts, however the source writes them.
#define QT_TRANSLATE_NOOP(context, text) text
const char* const kTexts[] = {
    QT_TRANSLATE_NOOP("tvl::Messages", "Zeile %1 „%2“: %3"),
    QT_TRANSLATE_NOOP("tvl::Messages",
                      "Gr\xC3\xB6\xC3\x9F"
                      "e & Gewicht"),
    QT_TRANSLATE_NOOP("tvl::Probe", "<Datei> \"%1\" 'x'"),
    QT_TRANSLATE_NOOP("tvl::Probe", "Zwei\nZeilen; [eckig"),
    QT_TRANSLATE_NOOP("tvl::Probe", "Online"),
    QT_TRANSLATE_NOOP("tvl::Probe", "Online"),
};
// A mention that names no text: QT_TRANSLATE_NOOP(context, text)
