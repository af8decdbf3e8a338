// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "RasApi.h"

namespace tvl {

// The connection ids NetworkManager gives the links it manages, asked over D-Bus: the device
// whose IP interface the link is, that device's active connection, and its id. No bus, no
// NetworkManager, no permission or no answer in time all give an empty name without a word,
// and the link keeps its interface name.
//
// The tick waits at most the timeout for a name, whatever the bus does: a bus whose accept
// queue is full holds a connect() without limit, so the question is asked on a thread of its
// own and left to finish there when its time is up. While such a question hangs, later ones
// are not asked at all and get the empty name at once.
class TNetworkManagerNames final : public TConnectionNamer {
public:
    // The tick waits for this, once per connection, so it stays short; a NetworkManager that
    // is alive answers within milliseconds even while it brings a connection up.
    static constexpr std::chrono::milliseconds kDefaultTimeout{500};

    // An empty address means the system bus: DBUS_SYSTEM_BUS_ADDRESS, else its usual socket.
    explicit TNetworkManagerNames(std::string bus_address = {},
                                  std::chrono::milliseconds timeout = kDefaultTimeout);
    ~TNetworkManagerNames() override;
    TNetworkManagerNames(const TNetworkManagerNames&) = delete;
    TNetworkManagerNames& operator=(const TNetworkManagerNames&) = delete;

    // Opens its own connection each time and closes it again: asked once per appearance of a
    // link, it is not worth keeping a connection (and its failure modes) for the rest.
    std::string connection_name(const std::string& interface_name) override;

    // A question that ran out of time has not ended yet.
    bool question_hanging() const;

private:
    struct TQuestion;

    std::string bus_address_;
    std::chrono::milliseconds timeout_;
    std::shared_ptr<TQuestion> pending_;
};

}  // namespace tvl
