// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "platform/RasApi.h"

namespace tvl::test {

// What one call of the enumeration answers. A failed call may leave any count behind, as the
// real one may; the name is written raw, so it may hold a NUL or fill the whole field.
struct TRasAnswer {
    uint32_t result = 0;
    uint32_t connections = 0;
    std::string name;
    std::optional<TClockReading> first_sighting;
};

inline TRasAnswer connection_up(std::string name) {
    return {0, 1, std::move(name), std::nullopt};
}
inline TRasAnswer no_connection() {
    return {0, 0, {}, std::nullopt};
}
inline TRasAnswer two_connections() {
    return {kRasErrorBufferTooSmall, 2, {}, std::nullopt};
}
inline TRasAnswer poll_failed(uint32_t result) {
    return {result, 0, {}, std::nullopt};
}
// A link there since, its name not come yet; then up under its name, still dated since; or
// gone before its name came.
inline TRasAnswer name_pending(std::string name, TClockReading since) {
    return {kRasNamePending, 1, std::move(name), since};
}
inline TRasAnswer connection_up_since(std::string name, TClockReading since) {
    return {0, 1, std::move(name), since};
}
inline TRasAnswer went_before_its_name(std::string name, TClockReading since) {
    return {0, 0, std::move(name), since};
}

// The enumeration scripted call by call: each call takes the next answer. It also checks that
// the caller handed in a freshly prepared one-record buffer.
class TScriptedRasApi final : public TRasApi {
public:
    std::deque<TRasAnswer> script;
    int calls = 0;
    // Told of its changes, as the Linux enumeration that follows the kernel's notices: the next
    // answer may differ only when the script's next one does (a change told), or when the last
    // wants a second look (a failure, a name awaited). Otherwise any answer may differ.
    bool told_of_changes = false;

    bool may_change() const override {
        return script.empty() ? wants_second_look() : told(script.front());
    }

    // An answer a told enumeration would give without being asked, the same as the last, is not
    // scripted: the caller may take the last one again.
    void then(TRasAnswer answer) {
        if (script.empty() && calls > 0 && !wants_second_look() && !told(answer)) {
            return;
        }
        script.push_back(std::move(answer));
    }

    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override {
        ++calls;
        TRasConn prepared;
        std::memset(&prepared, 0, sizeof prepared);
        prepared.dwSize = sizeof prepared;
        // Byte for byte, padding included: the record must be cleared whole, as the dial-up
        // call expects it.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(std::memcmp(&buffer, &prepared, sizeof prepared), 0)
            << "call " << calls << ": the record was not prepared afresh";
        EXPECT_EQ(size, sizeof(TRasConn));
        EXPECT_EQ(connections, 0u);
        if (script.empty()) {
            ADD_FAILURE() << "call " << calls << " was not scripted";
            return 1;
        }
        const TRasAnswer answer = std::move(script.front());
        script.pop_front();
        last_ = answer;
        first_sighting_ = answer.first_sighting;
        connections = answer.connections;
        std::memcpy(buffer.szEntryName, answer.name.data(),
                    std::min(answer.name.size(), sizeof buffer.szEntryName));
        // Something other than a NUL after the name's end and after the field, as in a real
        // record, so that a reader who runs past either is caught.
        if (answer.name.size() + 1 < sizeof buffer.szEntryName) {
            buffer.szEntryName[answer.name.size() + 1] = 'X';
        }
        std::memcpy(buffer.szDeviceType, "modem", 6);
        return answer.result;
    }
    std::optional<TClockReading> first_sighting() const override { return first_sighting_; }

private:
    bool wants_second_look() const {
        return !told_of_changes || (last_.result != 0 && last_.result != kRasErrorBufferTooSmall);
    }
    // Whether next is a change told, or any answer may differ.
    bool told(const TRasAnswer& next) const {
        return wants_second_look() || next.result != last_.result ||
               next.connections != last_.connections || next.name != last_.name;
    }

    std::optional<TClockReading> first_sighting_;
    TRasAnswer last_;
};

}  // namespace tvl::test
