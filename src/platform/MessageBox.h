// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace tvl {

// The program's modal boxes, all captioned with the application's title and one OK button.
// Texts are Windows-1252, like everything the logic handles; the window layer converts them.
class TMessageBox {
public:
    virtual ~TMessageBox() = default;
    // A plain notice without an icon.
    virtual void show_message(const std::string& text) = 0;
    // The default error report: the stop icon, the text as error_report_text() shapes it.
    virtual void show_error(const std::string& text) = 0;
};

}  // namespace tvl
