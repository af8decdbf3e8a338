// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <string>

#include "Win32MessageBox.h"
#include "log/FileSystem.h"
#include "log/LogFiles.h"
#include "log/PeriodTotals.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "session/ConnectionWatcher.h"
#include "session/SessionControl.h"

namespace tvl {

struct TMainWindowSetup {
    HINSTANCE instance = nullptr;
    const TProgramPath& program;
    const TRegionalSettings& settings;
    const TClock& clock;
    TFileSystem& files;
    TRasApi& ras;
    // The program's window ends the message loop when it goes; a test's does not.
    bool ends_program = true;
};

// The main window "tvl - Tarvelo" as Win32 controls: the four time panels in their group
// boxes, the big clock and the buttons "Start" and "Stopp", laid out in pixels at 96 dpi and
// scaled to the monitor's. It is the session's view and the program's boxes; Timer1 runs the
// tick every 990 ms from creation, shown or hidden.
class TMainWindow final : public TSessionView, public TMessageBox {
public:
    // The controls' identifiers, which WM_COMMAND and GetDlgItem know them by.
    enum TControl : int {
        GroupBox1 = 101,
        pTag,
        GroupBox2,
        pMonat,
        GroupBox3,
        pGesamt,
        pJetzt,
        btnStart,
        btnStopp,
    };
    static constexpr UINT_PTR kTimer1 = 1;
    static constexpr UINT kTimer1Interval = 990;
    static constexpr const wchar_t* kClassName = L"TMainForm";

    explicit TMainWindow(const TMainWindowSetup& setup);
    ~TMainWindow() override;
    TMainWindow(const TMainWindow&) = delete;
    TMainWindow& operator=(const TMainWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    HWND control(TControl id) const { return GetDlgItem(hwnd_, id); }
    // The dpi the layout is made for.
    UINT dpi() const { return dpi_; }

    // Shown normal and brought to the front, its panels refreshed (FormShow).
    void show_window();

    TSessionControl& session() { return session_; }
    const TLogFiles& log_files() const { return log_files_; }
    TWin32MessageBox& boxes() { return boxes_; }

    // TSessionView
    void set_start_enabled(bool enabled) override;
    void set_stopp_enabled(bool enabled) override;
    void set_tray_icon_active(bool active) override;
    void show_times() override;
    // TMessageBox
    void show_message(const std::string& text) override { boxes_.show_message(text); }
    void show_error(const std::string& text) override { boxes_.show_error(text); }

private:
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
    static void register_class(HINSTANCE instance);

    void create_controls();
    // Places and sizes the window and its controls, and makes the fonts, for dpi.
    void lay_out(UINT dpi, const RECT* suggested);
    void draw_clock(const DRAWITEMSTRUCT& item);
    void set_panel(TControl id, const std::string& ansi);
    void add_tip(HWND panel, const wchar_t* text);

    void Timer1Timer();
    void btnStartClick();
    void btnStoppClick();
    // FormClose: whether the window may go (a session that cannot be logged keeps it).
    bool FormClose();

    template <typename Work>
    bool report_errors(Work&& work);

    HINSTANCE instance_;
    const TRegionalSettings& settings_;
    bool ends_program_;
    TWin32MessageBox boxes_;
    TLogFiles log_files_;
    TPeriodTotals totals_;
    TSessionControl session_;
    TConnectionWatcher watcher_;

    HWND hwnd_ = nullptr;
    HWND tips_ = nullptr;
    UINT dpi_ = 96;
    HFONT window_font_ = nullptr;
    HFONT clock_font_ = nullptr;
    HICON main_icon_ = nullptr;
    HICON main_icon_small_ = nullptr;
};

}  // namespace tvl
