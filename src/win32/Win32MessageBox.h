// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <deque>
#include <string>

#include "platform/MessageBox.h"

namespace tvl {

// The program's boxes as system message boxes, captioned "Tarvelo", one OK button. Showing one
// never blocks its caller: it posts kBoxMessage to the owner window and returns, and the box
// opens from the message loop, whose ticks go on under it. A box of each kind is open at a time
// (the others wait their turn), and a text already open or waiting is not added again, or the
// tick would stack one report a second.
class TWin32MessageBox final : public TMessageBox {
public:
    static constexpr UINT kBoxMessage = WM_APP + 1;

    // owner: the window whose procedure passes kBoxMessage to open_next().
    void set_owner(HWND owner) { owner_ = owner; }

    void show_message(const std::string& text) override { add(false, text); }
    void show_error(const std::string& text) override { add(true, text); }

    // From kBoxMessage: opens the next waiting box whose kind has none open, and returns when
    // it is closed.
    void open_next();

    // The boxes waiting for the loop, and those open now.
    size_t waiting() const { return waiting_.size(); }
    bool open(bool error) const { return open_[error ? 1 : 0]; }

private:
    struct TBox {
        bool error;
        std::string text;
    };
    void add(bool error, const std::string& text);

    HWND owner_ = nullptr;
    std::deque<TBox> waiting_;
    bool open_[2] = {false, false};
    std::string open_text_[2];
};

}  // namespace tvl
