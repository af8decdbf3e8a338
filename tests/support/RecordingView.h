// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "session/SessionControl.h"

namespace tvl::test {

// Records what the session does to the window, in order.
class TRecordingView final : public TSessionView {
public:
    std::vector<std::string> calls;  // "Start off", "Stopp on", "icon active" ...
    bool start_enabled = true;
    bool stopp_enabled = false;
    bool icon_active = false;
    int refreshes = 0;
    std::function<void()> on_show_times;  // may raise, as a total over a bad log line does

    void set_start_enabled(bool enabled) override {
        start_enabled = enabled;
        calls.push_back(enabled ? "Start on" : "Start off");
    }
    void set_stopp_enabled(bool enabled) override {
        stopp_enabled = enabled;
        calls.push_back(enabled ? "Stopp on" : "Stopp off");
    }
    void set_tray_icon_active(bool active) override {
        icon_active = active;
        calls.push_back(active ? "icon active" : "icon idle");
    }
    void show_times() override {
        ++refreshes;
        if (on_show_times) {
            on_show_times();
        }
    }
};

}  // namespace tvl::test
