// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RasApi.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tvl {
namespace {

// The zero fill leaves the name field empty, so a row expecting an empty entry also holds when the
// call writes no name.
TRasConn prepared_record() {
    TRasConn record;
    std::memset(&record, 0, sizeof record);
    record.dwSize = sizeof record;
    return record;
}

TEST(RasApi, AnswersLikeTheDialUpCallWithRoomForOne) {
    struct Case {
        uint32_t count;
        std::string first_name;
        uint32_t size;
        uint32_t result;
        // Bytes needed for all connections at 412 per record: 2 give 824, 3 give 1236; with no
        // connections it stays 412.
        uint32_t size_after;
        std::string entry;  // what the record's field says afterwards
        // False once the name fills all 257 bytes of the field: 256 characters still leave room
        // for the NUL, 257 do not.
        bool nul_ended;
    };
    const std::string long_name(300, 'n');
    const Case cases[] = {
        {0, "", 412, 0, 412, "", true},
        {1, "ppp0", 412, 0, 412, "ppp0", true},
        {1, "B\xFCro", 412, 0, 412, "B\xFCro", true},  // bytes pass unchanged
        {1, "", 412, 0, 412, "", true},
        {1, std::string(256, 'a'), 412, 0, 412, std::string(256, 'a'), true},
        {1, std::string(257, 'b'), 412, 0, 412, std::string(257, 'b'), false},
        {1, long_name, 412, 0, 412, long_name.substr(0, 257), false},
        {2, "ppp0", 412, kRasErrorBufferTooSmall, 824, "", true},
        {3, "ppp0", 412, kRasErrorBufferTooSmall, 1236, "", true},
        {1, "ppp0", 0, kRasErrorBufferTooSmall, 412, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x '" << c.first_name.substr(0, 8) << "' in "
                                        << c.size << " bytes");
        TRasConn record = prepared_record();
        // A copy, because the call overwrites the size it is given.
        uint32_t size = c.size;
        uint32_t connections = 0;
        EXPECT_EQ(answer_enumeration(c.count, c.first_name, record, size, connections), c.result);
        // The count is reported even when the buffer is refused as too small.
        EXPECT_EQ(connections, c.count);
        EXPECT_EQ(size, c.size_after);
        EXPECT_EQ(entry_name(record), c.entry);
        // The search is bounded by the field, since a full one has no NUL to stop at.
        EXPECT_EQ(std::memchr(record.szEntryName, 0, sizeof record.szEntryName) != nullptr,
                  c.nul_ended);
        EXPECT_EQ(record.dwSize, 412u);
    }
}

}  // namespace
}  // namespace tvl
