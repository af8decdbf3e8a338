// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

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

// Both clocks read at one moment: where a session starts or ends, the wall clock gives its
// Startzeit or Stoppzeit and the monotonic one its length.
struct TClockReading {
    TSystemTime local;
    std::chrono::milliseconds monotonic{0};
};

// Where "now" comes from. One interface so that tests can set the clock.
class TClock {
public:
    virtual ~TClock() = default;
    virtual TSystemTime local_now() const = 0;
    // Time since some moment of this boot that only goes forward and stands while the machine
    // sleeps: a setting of the wall clock, a change of summer time or a suspend, in which no
    // tick comes, adds nothing to a session.
    virtual std::chrono::milliseconds monotonic_now() const = 0;
    TClockReading read() const { return {local_now(), monotonic_now()}; }
};

class TSystemClock final : public TClock {
public:
    TSystemTime local_now() const override;
    std::chrono::milliseconds monotonic_now() const override;
};

}  // namespace tvl
