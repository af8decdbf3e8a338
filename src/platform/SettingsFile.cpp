// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFile.h"

#include <fstream>
#include <string_view>

namespace tvl {
namespace {

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A value as a list: texts in double quotes are taken whole, commas outside them part it.
std::vector<std::string> list_of(std::string_view value) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool had_quotes = false;
    const auto finish = [&] {
        const std::string_view text = had_quotes ? std::string_view(item) : trimmed(item);
        if (!trimmed(text).empty()) {
            items.emplace_back(trimmed(text));
        }
        item.clear();
        had_quotes = false;
    };
    for (size_t k = 0; k < value.size(); ++k) {
        const char c = value[k];
        if (c == '"') {
            quoted = !quoted;
            had_quotes = true;
        } else if (c == '\\' && quoted && k + 1 < value.size()) {
            item += value[++k];
        } else if (c == ',' && !quoted) {
            finish();
        } else if (quoted || !item.empty() || (c != ' ' && c != '\t')) {
            item += c;
        }
    }
    finish();
    return items;
}

}  // namespace

std::string config_home(const TUserFolders& folders) {
    if (!folders.xdg_config_home.empty() && folders.xdg_config_home.front() == '/') {
        return folders.xdg_config_home;
    }
    return folders.home + "/.config";
}

std::vector<std::string> configured_ignore(const std::string& settings_file) {
    std::ifstream file(settings_file, std::ios::binary);
    std::string line;
    bool general = true;  // keys before the first section belong to [General]
    std::vector<std::string> patterns;
    while (std::getline(file, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            general = text == "[General]";
            continue;
        }
        const size_t equals = text.find('=');
        if (!general || equals == std::string_view::npos ||
            trimmed(text.substr(0, equals)) != "ignore") {
            continue;
        }
        // The last "ignore=" wins, as with any settings reader.
        patterns = list_of(trimmed(text.substr(equals + 1)));
    }
    return patterns;
}

}  // namespace tvl
