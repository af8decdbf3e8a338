// SPDX-License-Identifier: GPL-3.0-or-later
#include "RasApi.h"

#include <algorithm>
#include <cstring>

namespace tvl {

// Carries one enumeration answer in a fixed record: poll_connections hands over a zeroed one,
// answer_enumeration fills it, and entry_name reads the name back, bounded by the field because a
// full-width name has no NUL.
std::string entry_name(const TRasConn& record) {
    return std::string(record.szEntryName, strnlen(record.szEntryName, sizeof record.szEntryName));
}

TRasPoll poll_connections(TRasApi& ras) {
    TRasPoll poll;
    std::memset(&poll.record, 0, sizeof poll.record);
    poll.record.dwSize = sizeof poll.record;
    uint32_t size = sizeof poll.record;
    poll.result = ras.enum_connections(poll.record, size, poll.connections);
    // Read after the call, since it belongs to the answer just given; the Linux enumeration resets
    // it at the start of each one.
    poll.first_sighting = ras.first_sighting();
    return poll;
}

uint32_t answer_enumeration(uint32_t count, std::string_view first_name, TRasConn& buffer,
                            uint32_t& size, uint32_t& connections) {
    connections = count;
    const uint32_t needed = count * static_cast<uint32_t>(sizeof(TRasConn));
    // Two connections need 824 bytes: with room for 412, size becomes 824 and the record stays
    // untouched.
    if (needed > size) {
        size = needed;
        return kRasErrorBufferTooSmall;
    }
    // With no connection the call still succeeds, and the name stays as the caller left it.
    if (count > 0) {
        // A name that fills the whole field keeps every character and goes without its NUL,
        // as the dial-up record allows.
        const size_t length = std::min(first_name.size(), sizeof buffer.szEntryName);
        std::memcpy(buffer.szEntryName, first_name.data(), length);
        if (length < sizeof buffer.szEntryName) {
            buffer.szEntryName[length] = '\0';
        }
    }
    return 0;
}

}  // namespace tvl
