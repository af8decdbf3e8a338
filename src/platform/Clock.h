// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tvl {

// Local wall-clock time as the system reports it, broken down like the system's own record.
struct TSystemTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// Where "now" comes from. One interface so that tests can set the clock.
class TClock {
public:
    virtual ~TClock() = default;
    virtual TSystemTime local_now() const = 0;
};

class TSystemClock final : public TClock {
public:
    TSystemTime local_now() const override;
};

}  // namespace tvl
