// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PrivateBus.h"

namespace tvl::test {

// python3-dbusmock's notification_daemon on a private bus as its session bus: it owns
// org.freedesktop.Notifications once made, and records every call made to it.
class TNotificationDaemon {
public:
    explicit TNotificationDaemon(const TPrivateBus& bus);

    // The Notify calls so far, one each, as dbusmock writes them down: the arguments after the
    // method's name, strings in double quotes, e.g.
    // "Notify \"Tarvelo\" 0 \"icon\" \"summary\" \"body\" [] {\"image-data\": <image>} -1",
    // an image-data hint's value shortened to "<image>" (notice_images() has it).
    std::vector<std::string> notify_calls() const;

    // The image-data hint of a Notify call as the daemon got it.
    struct TImage {
        std::string signature;  // of its values, as D-Bus typed them: "iiibiiay"
        int width = 0;
        int height = 0;
        int rowstride = 0;
        bool has_alpha = false;
        int bits_per_sample = 0;
        int channels = 0;
        std::string bytes;
    };
    // Each Notify call's image-data hint so far, in order; nullopt for a call without one.
    std::vector<std::optional<TImage>> notice_images() const;

    // From now on the daemon answers a Notify call only once release_answers() is called, as a
    // daemon that hangs for a while does; it takes no other call meanwhile.
    void hold_answers() const;
    void release_answers() const;
    // How many Notify calls it answered since hold_answers().
    size_t answers_since_hold() const;

private:
    std::string bus_address_;
    std::string log_file_;
    std::string hold_file_;      // there while answers are held
    std::string answered_file_;  // a line for each answer given since hold_answers()
    std::unique_ptr<TChildProcess> process_;
};

// Why the notification daemon stand-in cannot run here, or empty.
std::string notification_daemon_unavailable_reason();

}  // namespace tvl::test
