// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "RasApi.h"

namespace tvl {

// The connection ids NetworkManager gives the links it manages, asked over D-Bus: the device
// whose IP interface the link is, that device's active connection, and its id. No bus, no
// NetworkManager, a device it does not manage or no permission all give an empty name without
// a word, and the link keeps its interface name. Where NetworkManager is there but has not
// answered yet, or manages the device but has no active connection on it yet, the name is
// pending: the question goes on, or is asked again, and a later poll collects the answer.
//
// The tick waits at most the timeout for a name, whatever the bus does: a bus whose accept
// queue is full holds a connect() without limit, so the question is asked on a thread of its
// own and left to finish there when its time is up. While a question is on its way, no other
// is asked: where the bus has not taken it, the name is empty at once; where NetworkManager
// has and not answered yet, the name is pending.
class TNetworkManagerNames final : public TConnectionNamer {
public:
    // The first question of a link's appearance waits this long for its answer; a
    // NetworkManager that is alive answers within milliseconds, unless it is busy bringing a
    // connection up.
    static constexpr std::chrono::milliseconds kDefaultTimeout{500};
    // What a question may take in all, on its own thread, once the tick stopped waiting: about
    // as long as a link waits for its name.
    static constexpr std::chrono::seconds kQuestionLife{5};

    // An empty address means the system bus: DBUS_SYSTEM_BUS_ADDRESS, else its usual socket.
    explicit TNetworkManagerNames(std::string bus_address = {},
                                  std::chrono::milliseconds timeout = kDefaultTimeout);
    ~TNetworkManagerNames() override;
    TNetworkManagerNames(const TNetworkManagerNames&) = delete;
    TNetworkManagerNames& operator=(const TNetworkManagerNames&) = delete;

    // Opens its own connection for each question and closes it again: asked about once per
    // appearance of a link, it is not worth keeping a connection (and its failure modes) for
    // the rest. Asked again, it does not wait: it takes the answer that came meanwhile, or
    // asks anew.
    TConnectionName connection_name(const std::string& interface_name, bool again) override;

    // A question has not ended yet.
    bool question_hanging() const;

private:
    struct TQuestion;

    std::string bus_address_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<TQuestion> pending_;
};

}  // namespace tvl
