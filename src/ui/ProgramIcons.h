// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tvl {

// The program's icon groups by index, as the program file holds them: 0 MAINICON, 1 Z_AKTIV
// (a session runs), 2 Z_NICHT_AKTIV (none runs); each with its 16 x 16 and 32 x 32 picture.
inline constexpr int kMainIcon = 0;
inline constexpr int kIconActive = 1;
inline constexpr int kIconIdle = 2;
QIcon program_icon(int index);

// The main icon for every window that sets none of its own: the log viewer and the boxes. (The
// main window sets it too; the info window sets an empty one.)
void use_program_icon_for_all_windows();

// The 32 x 32 picture of an icon group, as it is drawn.
QPixmap program_icon_picture(int index);

}  // namespace tvl
