// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "LogLocation.h"

namespace tvl {

// $XDG_CONFIG_HOME, or ~/.config when it is unset or relative.
std::string config_home(const TUserFolders& folders);

// The patterns of "ignore=" in the settings file (an INI file, the key outside any section or in
// [General]); none when it or the key is missing. "ignore=a, b" is a list of two, a value in
// double quotes one text. Read without Qt, so that the service and its status calls stay light.
std::vector<std::string> configured_ignore(const std::string& settings_file);

}  // namespace tvl
