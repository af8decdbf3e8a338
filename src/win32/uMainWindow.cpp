// SPDX-License-Identifier: GPL-3.0-or-later
#include "uMainWindow.h"

#include <commctrl.h>

#include <exception>

#include "WideText.h"
#include "log/DateTime.h"
#include "log/Errors.h"

namespace tvl {
namespace {

// The layout at 96 dpi, client coordinates. The bands Panel1 (top, 70 high) and Panel3
// (bottom, 70 high) are flat and empty, so their controls sit on the window itself at the
// bands' offsets; a group box is no container in Win32 either.
constexpr SIZE kClientSize{342, 173};
constexpr POINT kDesignedPlace{200, 108};
constexpr int kPanel3Top = 103;

struct TPlace {
    TMainWindow::TControl id;
    RECT rect;  // left, top, right, bottom
};

constexpr RECT at(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

constexpr TPlace kPlaces[] = {
    {TMainWindow::GroupBox1, at(16, 0, 100, 49)},
    {TMainWindow::pTag, at(16 + 8, 16, 89, 25)},
    {TMainWindow::GroupBox2, at(120, 0, 100, 49)},
    {TMainWindow::pMonat, at(120 + 13, 16, 76, 25)},
    {TMainWindow::GroupBox3, at(224, 0, 100, 49)},
    {TMainWindow::pGesamt, at(224 + 8, 16, 84, 25)},
    {TMainWindow::pJetzt, at(0, 70, 342, 33)},
    {TMainWindow::btnStart, at(32, kPanel3Top + 24, 75, 25)},
    {TMainWindow::btnStopp, at(232, kPanel3Top + 24, 75, 25)},
};

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), 96);
}

}  // namespace

template <typename Work>
bool TMainWindow::report_errors(Work&& work) {
    try {
        work();
        return true;
    } catch (const Exception& error) {
        show_error(error_report_text(error.message()));
    } catch (const std::exception& error) {
        show_error(error_report_text(error.what()));
    }
    return false;
}

void TMainWindow::register_class(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kClassName, &existing)) {
        return;
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &TMainWindow::window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kClassName;
    RegisterClassExW(&window_class);
}

TMainWindow::TMainWindow(const TMainWindowSetup& setup)
    : instance_(setup.instance),
      settings_(setup.settings),
      ends_program_(setup.ends_program),
      log_files_(setup.program, setup.settings, setup.clock, *this, setup.files),
      totals_([this] { return log_files_.log_file(); }, setup.settings, setup.clock,
              &log_files_.own_appends()),
      session_(*this, log_files_, setup.clock),
      watcher_(session_, setup.ras, *this) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    register_class(instance_);

    RECT frame{0, 0, kClientSize.cx, kClientSize.cy};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    hwnd_ = CreateWindowExW(0, kClassName, L"tvl - Tarvelo", kWindowStyle, kDesignedPlace.x,
                            kDesignedPlace.y, frame.right - frame.left, frame.bottom - frame.top,
                            nullptr, nullptr, instance_, this);
    if (hwnd_ == nullptr) {
        throw Exception("CreateWindowEx: " + std::to_string(GetLastError()));
    }
    boxes_.set_owner(hwnd_);

    main_icon_ =
        static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    main_icon_small_ = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
    if (main_icon_ != nullptr) {
        SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(main_icon_));
        SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(main_icon_small_));
    }

    create_controls();
    lay_out(GetDpiForWindow(hwnd_), nullptr);
    SetTimer(hwnd_, kTimer1, kTimer1Interval, nullptr);

    // FormCreate. Called whether or not a checkpoint is there: it also clears away a checkpoint
    // that a crash left half-written.
    report_errors([this] { log_files_.recover_checkpoint(); });
}

TMainWindow::~TMainWindow() {
    if (hwnd_ != nullptr) {
        ends_program_ = false;
        DestroyWindow(hwnd_);
    }
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(window_font_), static_cast<HGDIOBJ>(clock_font_)}) {
        if (object != nullptr) {
            DeleteObject(object);
        }
    }
    for (HICON icon : {main_icon_, main_icon_small_}) {
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
}

void TMainWindow::create_controls() {
    const auto child = [this](const wchar_t* window_class, const std::wstring& text, DWORD style,
                              TControl id) {
        return CreateWindowExW(0, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0,
                               0, 0, hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               instance_, nullptr);
    };
    tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0,
                            0, 0, hwnd_, nullptr, instance_, nullptr);
    // The panels before their group boxes: the first made lies on top, and the boxes, clipping
    // their siblings, leave the panels' room alone.
    const DWORD panel = SS_CENTER | SS_CENTERIMAGE | SS_NOTIFY;
    add_tip(child(L"STATIC", L"00:00:00", panel, pTag), L"Stoppuhr von Heute");
    add_tip(child(L"STATIC", L"00:00:00", panel, pMonat), L"Stoppuhr von diesem Monat");
    add_tip(child(L"STATIC", L"00:00:00", panel, pGesamt), L"Stoppuhr gesamt");
    add_tip(child(L"STATIC", L"00:00:00", SS_OWNERDRAW | SS_NOTIFY, pJetzt), L"Stoppuhr jetzt");
    const DWORD group = BS_GROUPBOX | WS_CLIPSIBLINGS;
    child(L"BUTTON", L"Heute", group, GroupBox1);
    child(L"BUTTON", L"akt. Monat", group, GroupBox2);
    child(L"BUTTON", L"Gesamt", group, GroupBox3);
    child(L"BUTTON", L"Start", BS_PUSHBUTTON | WS_TABSTOP, btnStart);
    // Idle at creation: no session to stop.
    child(L"BUTTON", L"Stopp", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, btnStopp);
}

void TMainWindow::add_tip(HWND panel, const wchar_t* text) {
    if (tips_ == nullptr || panel == nullptr) {
        return;
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(panel);
    tool.lpszText = const_cast<wchar_t*>(text);
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TMainWindow::lay_out(UINT dpi, const RECT* suggested) {
    dpi_ = dpi == 0 ? 96 : dpi;
    RECT frame{0, 0, scaled(kClientSize.cx, dpi_), scaled(kClientSize.cy, dpi_)};
    AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, 0, dpi_);
    // At its designed place when made; where the system suggests when it moves to another
    // monitor.
    const POINT place = suggested != nullptr
                            ? POINT{suggested->left, suggested->top}
                            : POINT{scaled(kDesignedPlace.x, dpi_), scaled(kDesignedPlace.y, dpi_)};
    SetWindowPos(hwnd_, nullptr, place.x, place.y, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The client area is what must come out exact; where the frame drawn is not the one
    // computed (a window whose non-client parts keep another dpi), the window grows or shrinks
    // by the difference.
    RECT client{};
    GetClientRect(hwnd_, &client);
    const int wrong_width = scaled(kClientSize.cx, dpi_) - client.right;
    const int wrong_height = scaled(kClientSize.cy, dpi_) - client.bottom;
    if (wrong_width != 0 || wrong_height != 0) {
        SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left + wrong_width,
                     frame.bottom - frame.top + wrong_height,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    }

    for (HFONT* font : {&window_font_, &clock_font_}) {
        if (*font != nullptr) {
            DeleteObject(*font);
            *font = nullptr;
        }
    }
    // "MS Sans Serif", 8 points; the clock "Courier New", bold, 48 pixels at 96 dpi.
    window_font_ =
        CreateFontW(-MulDiv(8, static_cast<int>(dpi_), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    clock_font_ = CreateFontW(-scaled(48, dpi_), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                              ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                              DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    for (const TPlace& item : kPlaces) {
        HWND control_window = control(item.id);
        SetWindowPos(control_window, nullptr, scaled(item.rect.left, dpi_),
                     scaled(item.rect.top, dpi_), scaled(item.rect.right - item.rect.left, dpi_),
                     scaled(item.rect.bottom - item.rect.top, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control_window, WM_SETFONT,
                     reinterpret_cast<WPARAM>(item.id == pJetzt ? clock_font_ : window_font_),
                     TRUE);
    }
}

void TMainWindow::draw_clock(const DRAWITEMSTRUCT& item) {
    HDC dc = item.hDC;
    const RECT& box = item.rcItem;
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    wchar_t text[64] = {};
    GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
    HGDIOBJ old_font = SelectObject(dc, clock_font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The digits' ink is centred, not the font's line: the line (ascent and descent) of a
    // 48-pixel font is taller than the panel, and centring it would cut the digits' tops.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int ink = metrics.tmAscent - metrics.tmInternalLeading;
    OUTLINETEXTMETRICW outline{};
    outline.otmSize = sizeof outline;
    if (GetOutlineTextMetricsW(dc, sizeof outline, &outline) != 0 && outline.otmsCapEmHeight > 0) {
        ink = static_cast<int>(outline.otmsCapEmHeight);
    }
    SIZE extent{};
    const int length = lstrlenW(text);
    GetTextExtentPoint32W(dc, text, length, &extent);
    const int width = box.right - box.left;
    const int height = box.bottom - box.top;
    const int x = box.left + (width - extent.cx) / 2;
    const int y = box.top + (height - ink) / 2 - (metrics.tmAscent - ink);
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &box, text, static_cast<UINT>(length), nullptr);
    SelectObject(dc, old_font);
}

void TMainWindow::show_window() {
    if (IsIconic(hwnd_)) {
        ShowWindow(hwnd_, SW_RESTORE);
    }
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    // FormShow
    report_errors([this] { show_times(); });
}

void TMainWindow::set_panel(TControl id, const std::string& ansi) {
    SetWindowTextW(control(id), wide_from_ansi(ansi).c_str());
}

void TMainWindow::set_start_enabled(bool enabled) {
    EnableWindow(control(btnStart), enabled ? TRUE : FALSE);
}

void TMainWindow::set_stopp_enabled(bool enabled) {
    EnableWindow(control(btnStopp), enabled ? TRUE : FALSE);
}

void TMainWindow::set_tray_icon_active(bool) {
    // No notification icon yet: the window is the program's only face.
}

void TMainWindow::show_times() {
    // Nothing to draw while no window shows: showing it refreshes the panels.
    if (!IsWindowVisible(hwnd_)) {
        return;
    }
    const TDateTime elapsed = session_.elapsed();
    const TDateTime running_part = session_.running() ? elapsed : 0.0;
    set_panel(pJetzt, format_duration(elapsed, settings_));
    // Each panel right after its own total, so a failing total leaves the later ones as they were.
    const TPeriodTotals::TSnapshot sums = totals_.snapshot();
    set_panel(pTag, format_duration(sums.today() + running_part, settings_));
    set_panel(pMonat, format_duration(sums.month() + running_part, settings_));
    set_panel(pGesamt, format_duration(sums.total() + running_part, settings_));
}

void TMainWindow::Timer1Timer() {
    watcher_.Timer1Timer();
}

void TMainWindow::btnStartClick() {
    report_errors([this] { session_.btnStartClick(); });
}

void TMainWindow::btnStoppClick() {
    report_errors([this] { session_.btnStoppClick(); });
}

bool TMainWindow::FormClose() {
    // A running session is stopped and logged, and a line an earlier Stop could not write is
    // written now; nothing else holds it. While it cannot be, the program stays to try again.
    return !session_.unlogged() || report_errors([this] { session_.stop_for_program_end(); });
}

LRESULT CALLBACK TMainWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<TMainWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
    return self->handle(message, wparam, lparam);
}

LRESULT TMainWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // hwnd_ is cleared on the last message.
    HWND hwnd = hwnd_;
    switch (message) {
        case WM_TIMER:
            if (wparam == kTimer1) {
                Timer1Timer();
                return 0;
            }
            break;
        case WM_COMMAND:
            if (HIWORD(wparam) == BN_CLICKED) {
                switch (LOWORD(wparam)) {
                    case btnStart: btnStartClick(); return 0;
                    case btnStopp: btnStoppClick(); return 0;
                    default: break;
                }
            }
            break;
        case TWin32MessageBox::kBoxMessage: boxes_.open_next(); return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
            if (item->CtlID == pJetzt) {
                draw_clock(*item);
                return TRUE;
            }
            break;
        }
        case WM_SYSCOMMAND:
            // Minimising hides the window.
            if ((wparam & 0xFFF0) == SC_MINIMIZE) {
                ShowWindow(hwnd_, SW_HIDE);
                return 0;
            }
            break;
        case WM_DPICHANGED:
            lay_out(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
            return 0;
        case WM_CLOSE:
            if (FormClose()) {
                DestroyWindow(hwnd_);
            }
            return 0;
        case WM_ENDSESSION:
            // Windows ends: the running session goes into the log, as at the desktop's end
            // elsewhere. No box can open now; the checkpoint keeps what cannot be written.
            if (wparam != FALSE && session_.unlogged()) {
                try {
                    session_.stop_for_program_end();
                } catch (const std::exception&) {
                }
            }
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd_, kTimer1);
            if (ends_program_) {
                PostQuitMessage(0);
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            break;
        default: break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace tvl
