// SPDX-License-Identifier: GPL-3.0-or-later
#include "Messages.h"

#include <algorithm>
#include <map>

namespace tvl {
namespace {

// Filled once at start-up, before any window or tick, and read on the one thread after that.
std::map<std::string, std::string, std::less<>>& catalogue() {
    static std::map<std::string, std::string, std::less<>> texts;
    return texts;
}

// A table in the program's own read-only data: putting it in place costs nothing at start-up.
std::span<const TMessageText>& table() {
    static std::span<const TMessageText> sorted;
    return sorted;
}

}  // namespace

// Returns a copy, so the result stays good when the catalogue or the table changes later. A text
// found in neither comes back as the German itself.
std::string message_text(std::string_view german) {
    const auto& texts = catalogue();
    if (const auto found = texts.find(german); found != texts.end()) {
        return found->second;
    }
    const std::span<const TMessageText> sorted = table();
    // A binary search finds the first entry not below german, which may be a different text or the
    // end, hence the check of both before it is used.
    const auto found = std::lower_bound(
        sorted.begin(), sorted.end(), german,
        [](const TMessageText& text, std::string_view wanted) { return text.german < wanted; });
    return found != sorted.end() && found->german == german ? std::string(found->shown)
                                                            : std::string(german);
}

std::string message_text(std::string_view german, std::initializer_list<std::string_view> args) {
    const std::string pattern = message_text(german);
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // "%2" gives index 1; with only one argument it fails the size check and stays in the text
        // as "%2". One digit counts, so "%10" is the first argument followed by "0".
        const auto index = static_cast<std::size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
            out += *(args.begin() + index);
            // Steps over the digit as well; the loop steps over the percent sign.
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void set_message_text(std::string_view german, std::string shown) {
    auto& texts = catalogue();
    if (shown.empty()) {
        if (const auto found = texts.find(german); found != texts.end()) {
            texts.erase(found);
        }
        return;
    }
    // The key is a copy, so german need not outlive the call; a second text for the same german
    // replaces the first.
    texts.insert_or_assign(std::string(german), std::move(shown));
}

void clear_message_texts() {
    catalogue().clear();
}

void use_message_table(std::span<const TMessageText> sorted) {
    table() = sorted;
}

}  // namespace tvl
