// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program: the main window over the same session, log and tick as elsewhere.
#include <windows.h>

#include <exception>
#include <memory>

#include "WideText.h"
#include "log/FileSystem.h"
#include "platform/Clock.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "uMainWindow.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    using namespace tvl;
    try {
        const TSystemProgramPath program;
        const TRegionalSettings settings = read_system_regional_settings();
        const TSystemClock clock;
        TFileSystem files;
        const std::unique_ptr<TRasApi> ras = make_system_ras_api();
        TMainWindow main_form({instance, program, settings, clock, files, *ras});
        // No notification icon yet: without one the window is the way in, so it shows.
        main_form.show_window();

        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (IsDialogMessageW(main_form.hwnd(), &message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        return static_cast<int>(message.wParam);
    } catch (const std::exception& error) {
        MessageBoxW(nullptr, wide_from_ansi(error.what()).c_str(), L"Tarvelo", MB_OK | MB_ICONSTOP);
        return 1;
    }
}
