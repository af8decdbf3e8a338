// SPDX-License-Identifier: GPL-3.0-or-later
// The tray program's start, from exec to its icon shown in the notification area, against a bare
// Qt program that shows a tray icon: both started in turn on one virtual display with openbox,
// trayer and a session bus of their own. The icon counts as shown when trayer has taken the
// program's window into one of its own and it is mapped there, as the X server tells it.
// The time is the wall's: the start waits on the X server, trayer and the bus, which no one
// process's CPU time holds.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PrivateBus.h"
#include "Programs.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;
using tvl::test::TChildProcess;
using TClock = std::chrono::steady_clock;

constexpr int kStarts = 20;
constexpr auto kGiveUp = 15s;

template <typename Reply>
using TReply = std::unique_ptr<Reply, decltype(&std::free)>;

std::string start_display(std::unique_ptr<TChildProcess>& xvfb) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for Xvfb");
    }
    xvfb = std::make_unique<TChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"},
        TChildProcess::TOptions{{}, {{fds[1], 3}}, true});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        throw std::runtime_error("Xvfb did not start");
    }
    return ":" + number;
}

// The display as the tray host sees it: who holds the tray's selection, and which windows the
// programs started here make and put where.
class TDisplay {
public:
    explicit TDisplay(const std::string& name) {
        x_ = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(x_) != 0) {
            throw std::runtime_error("cannot open " + name);
        }
        const xcb_setup_t* setup = xcb_get_setup(x_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        client_mask_ = ~setup->resource_id_mask;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x_, root_, XCB_CW_EVENT_MASK, &mask);
        const std::string selection = "_NET_SYSTEM_TRAY_S0";
        const TReply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(
                x_,
                xcb_intern_atom(x_, 0, static_cast<uint16_t>(selection.size()), selection.c_str()),
                nullptr),
            &std::free);
        tray_selection_ = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        xcb_flush(x_);
    }
    ~TDisplay() { xcb_disconnect(x_); }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    // The tray's owner window, none while no tray is there.
    xcb_window_t tray_owner() const {
        const TReply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(x_, xcb_get_selection_owner(x_, tray_selection_),
                                          nullptr),
            &std::free);
        return reply ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
            std::free(event);
        }
    }

    // Waits until a window of another client is mapped inside one of the tray host's windows.
    bool wait_for_docked_icon(xcb_window_t tray, TClock::time_point deadline) {
        const uint32_t tray_client = tray & client_mask_;
        std::set<xcb_window_t> docked;
        while (TClock::now() < deadline) {
            xcb_generic_event_t* event = xcb_poll_for_event(x_);
            if (event == nullptr) {
                if (xcb_connection_has_error(x_) != 0) {
                    return false;
                }
                pollfd ready{xcb_get_file_descriptor(x_), POLLIN, 0};
                ::poll(&ready, 1, 50);
                continue;
            }
            const TReply<xcb_generic_event_t> owned(event, &std::free);
            switch (event->response_type & 0x7f) {
                case XCB_CREATE_NOTIFY: {
                    // Heard from the window itself once it has left the root.
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(x_, created->window, XCB_CW_EVENT_MASK, &mask);
                    xcb_flush(x_);
                    break;
                }
                case XCB_REPARENT_NOTIFY: {
                    const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                    if ((moved->parent & client_mask_) != tray_client ||
                        (moved->window & client_mask_) == tray_client) {
                        break;
                    }
                    docked.insert(moved->window);
                    // It may have been mapped before this client listened to it.
                    const TReply<xcb_get_window_attributes_reply_t> attributes(
                        xcb_get_window_attributes_reply(
                            x_, xcb_get_window_attributes(x_, moved->window), nullptr),
                        &std::free);
                    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
                        return true;
                    }
                    break;
                }
                case XCB_MAP_NOTIFY: {
                    const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (docked.contains(mapped->window)) {
                        return true;
                    }
                    break;
                }
                default: break;
            }
        }
        return false;
    }

private:
    xcb_connection_t* x_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    uint32_t client_mask_ = 0;
    xcb_atom_t tray_selection_ = XCB_ATOM_NONE;
};

struct TFigures {
    std::vector<double> ms;
    int failed = 0;

    double median() const {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

void print(const char* what, const TFigures& figures) {
    std::printf("%-28s median %7.1f ms  slowest %7.1f ms  failed %d  all:", what, figures.median(),
                figures.slowest(), figures.failed);
    for (const double ms : figures.ms) {
        std::printf(" %.0f", ms);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    tvl::test::TTempDir folder;
    // The program as a user has it: in a folder of its own, its log beside it.
    const std::string program = folder.file("tvl");
    tvl::test::copy_programs(TVL_PROGRAM, program);
    const std::string runtime = folder.file("run");
    ::mkdir(runtime.c_str(), 0700);

    std::unique_ptr<TChildProcess> xvfb;
    const std::string display_name = start_display(xvfb);
    const TChildProcess::TOptions on_display{{{"DISPLAY", display_name}}, {}, true};
    TChildProcess openbox({"/usr/bin/openbox"}, on_display);
    TDisplay display(display_name);
    TChildProcess trayer({"/usr/bin/trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                          "pixel", "--width", "100", "--heighttype", "pixel", "--height", "24"},
                         on_display);
    const tvl::test::TPrivateBus bus;
    xcb_window_t tray = XCB_WINDOW_NONE;
    for (auto waited = TClock::now(); tray == XCB_WINDOW_NONE; tray = display.tray_owner()) {
        if (TClock::now() - waited > kGiveUp) {
            std::fprintf(stderr, "trayer did not take the tray\n");
            return 1;
        }
        std::this_thread::sleep_for(20ms);
    }
    // openbox and trayer settle before the first start is timed.
    std::this_thread::sleep_for(1s);

    const TChildProcess::TOptions environment{{{"DISPLAY", display_name},
                                               {"XDG_RUNTIME_DIR", runtime},
                                               {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                               {"QT_QPA_PLATFORM", "xcb"},
                                               {"LC_ALL", "C.UTF-8"},
                                               {"LANGUAGE", "de"}},
                                              {},
                                              true};
    const auto time_start = [&](const std::string& file, TFigures& figures) {
        display.drain();
        const auto started = TClock::now();
        {
            TChildProcess child({file}, environment);
            if (display.wait_for_docked_icon(tray, started + kGiveUp)) {
                figures.ms.push_back(
                    std::chrono::duration<double, std::milli>(TClock::now() - started).count());
            } else {
                ++figures.failed;
            }
        }
        // The icon leaves the tray with its program; the tray closes the gap.
        std::this_thread::sleep_for(300ms);
    };
    TFigures bare;
    TFigures tvl;
    // A start of each first, uncounted: the first pays for the programs' pages and fonts.
    TFigures warm;
    time_start(TVL_BARE_TRAY, warm);
    time_start(program, warm);
    for (int start = 0; start < kStarts; ++start) {
        // In turn, and each first every other time, so that both meet the same load.
        if (start % 2 == 0) {
            time_start(TVL_BARE_TRAY, bare);
            time_start(program, tvl);
        } else {
            time_start(program, tvl);
            time_start(TVL_BARE_TRAY, bare);
        }
    }
    print("bare Qt tray program", bare);
    print("tvl", tvl);
    if (bare.failed != 0 || tvl.failed != 0 || bare.ms.empty()) {
        std::fprintf(stderr, "some starts showed no icon within %llds\n",
                     static_cast<long long>(kGiveUp.count()));
        return 1;
    }
    std::printf("ratio start to tray icon, median of %d, tvl / bare Qt program: %.2f\n", kStarts,
                tvl.median() / bare.median());
    std::printf("ratio start to tray icon, slowest of %d, tvl / bare Qt program: %.2f\n", kStarts,
                tvl.slowest() / bare.slowest());
    return 0;
}
