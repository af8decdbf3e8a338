// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include <ctime>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tvl {

// The wall clock is read once, and both the whole seconds and the milliseconds come from that
// reading, so they can't straddle a second's change.
TSystemTime TSystemClock::local_now() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The remainder keeps the part below a second: 1700000000123 ms gives 123.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,           local.tm_hour,
            local.tm_min,         local.tm_sec,     static_cast<int>(millis)};
}

std::chrono::milliseconds TSystemClock::monotonic_now() const {
#ifdef _WIN32
    // The interrupt time without the time spent asleep or hibernating, in 100 ns units.
    ULONGLONG units = 0;
    QueryUnbiasedInterruptTime(&units);
    // 10000 units of 100 ns make one millisecond.
    return std::chrono::milliseconds(static_cast<long long>(units / 10000));
#elif defined(CLOCK_MONOTONIC)
    // Linux's CLOCK_MONOTONIC does not count a suspend (CLOCK_BOOTTIME would).
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit tv_sec can't overflow; 5 s and 250999999 ns give
    // 5250.
    return std::chrono::milliseconds(static_cast<long long>(now.tv_sec) * 1000 +
                                     now.tv_nsec / 1000000);
#else
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
#endif
}

}  // namespace tvl
