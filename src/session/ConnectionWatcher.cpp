// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConnectionWatcher.h"

#include <exception>
#include <string>

#include "log/Errors.h"
#include "log/LogEintrag.h"

namespace tvl {

TConnectionWatcher::TConnectionWatcher(TSessionControl& session, TRasApi& ras,
                                       TMessageBox& message_box)
    : session_(session), ras_(ras), message_box_(message_box) {}

void TConnectionWatcher::Timer1Timer() {
    try {
        tick();
    } catch (const Exception& error) {
        // The whole message: a text it names may hold a NUL, which what() would cut.
        message_box_.show_error(error_report_text(error.message()));
    } catch (const std::exception& error) {
        message_box_.show_error(error_report_text(error.what()));
    }
}

void TConnectionWatcher::tick() {
    // 1. and 2. One poll into a fresh record with room for one connection. A failure, two
    // connections included, counts as neither up nor down. An enumeration that tells of every
    // change would answer as it did last time until it tells one: the last answer is taken
    // again, and the tick of a session that goes on touches nothing of the enumeration's.
    if (!polled_ || ras_.may_change()) {
        poll_ = poll_connections(ras_);
        polled_ = true;
    }

    // An error of Stop or Start leaves a session to time: it is raised at the end of the tick.
    std::exception_ptr error;
    const auto hold = [&error](const auto& step) {
        try {
            step();
        } catch (...) {
            if (!error) {
                error = std::current_exception();
            }
        }
    };
    const bool up = poll_.result == 0 && poll_.connections > 0;
    const bool down = poll_.result == 0 && poll_.connections == 0;
    if ((up && !connected_) || (down && (connected_ || poll_.first_sighting))) {
        // Copied: a box that Stop opens lets later ticks run, and poll, before this one goes on.
        const TRasPoll poll = poll_;
        if (up) {
            // 3. Connection up. connected is set first, so that a failing Stop does not make
            // the next tick act on the same connection again. A Stop that cannot write its line
            // leaves it pending, so the new connection is timed all the same.
            connected_ = true;
            // A connection that waited for its name is timed from its first sighting, and a
            // manual session ends there.
            if (session_.running()) {
                hold([&] { session_.btnStoppClick(poll.first_sighting); });
            }
            hold([&] {
                session_.btnStartClick(std::string(kDialUpPrefix) + entry_name(poll.record),
                                       poll.first_sighting);
            });
        } else if (connected_) {
            // 4. Connection down; a manual session started meanwhile ends with it.
            connected_ = false;
            if (session_.running()) {
                session_.btnStoppClick();
            }
        } else {
            // A connection went while it waited for its name: it was online all the same, so
            // it is logged under the name it had, from its first sighting until now.
            if (session_.running()) {
                hold([&] { session_.btnStoppClick(poll.first_sighting); });
            }
            hold([&] {
                session_.btnStartClick(std::string(kDialUpPrefix) + entry_name(poll.record),
                                       poll.first_sighting);
            });
            if (session_.running()) {
                session_.btnStoppClick();
            }
        }
    }
    // A connection still waiting for its name (kRasNamePending) is not up yet: like a failed
    // poll, it changes nothing.

    // 5. A session started in this tick shows its first second at once.
    if (session_.running()) {
        hold([this] { session_.advance(); });
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

}  // namespace tvl
