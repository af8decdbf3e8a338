// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32MessageBox.h"

#include "WideText.h"

namespace tvl {

void TWin32MessageBox::add(bool error, const std::string& text) {
    const int kind = error ? 1 : 0;
    if (open_[kind] && open_text_[kind] == text) {
        return;
    }
    for (const TBox& box : waiting_) {
        if (box.error == error && box.text == text) {
            return;
        }
    }
    waiting_.push_back({error, text});
    PostMessageW(owner_, kBoxMessage, 0, 0);
}

void TWin32MessageBox::open_next() {
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const int kind = it->error ? 1 : 0;
        if (open_[kind]) {
            continue;
        }
        const TBox box = *it;
        waiting_.erase(it);
        open_[kind] = true;
        open_text_[kind] = box.text;
        // A hidden owner would keep the box out of sight: it then stands on its own.
        HWND owner = IsWindowVisible(owner_) ? owner_ : nullptr;
        MessageBoxW(owner, wide_from_ansi(box.text).c_str(), L"Tarvelo",
                    MB_OK | MB_SETFOREGROUND | (box.error ? MB_ICONSTOP : 0));
        open_[kind] = false;
        open_text_[kind].clear();
        // A box of this kind may have waited for this one.
        if (!waiting_.empty()) {
            PostMessageW(owner_, kBoxMessage, 0, 0);
        }
        return;
    }
}

}  // namespace tvl
