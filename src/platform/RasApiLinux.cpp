// SPDX-License-Identifier: GPL-3.0-or-later
#include "RasApi.h"

#include <fnmatch.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "Ansi.h"

namespace tvl {
namespace {

// Point-to-point is what PPP, tun and WireGuard links have and Ethernet, Wi-Fi and loopback
// lack; running means the link is really carrying traffic, not just configured up (a tun
// whose VPN program has gone, a modem link still negotiating).
constexpr unsigned kConnectionFlags = IFF_POINTOPOINT | IFF_UP | IFF_RUNNING;

// The kernel fills a dump message up to 32 KiB when the reader offers that much room.
constexpr size_t kReceiveBufferSize = 32 * 1024;

// The kernel's own routing socket.
class TKernelRouteNetlink final : public TRouteNetlink {
public:
    ~TKernelRouteNetlink() override { finish(); }

    int ask(const void* request, size_t length) override {
        finish();
        fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd_ < 0) {
            return errno;
        }
        sockaddr_nl kernel;
        std::memset(&kernel, 0, sizeof kernel);
        kernel.nl_family = AF_NETLINK;
        if (sendto(fd_, request, length, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
            0) {
            return errno;
        }
        return 0;
    }

    long receive(char* buffer, size_t size, bool& truncated) override {
        for (;;) {
            iovec part{buffer, size};
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t received = recvmsg(fd_, &message, 0);
            if (received < 0 && errno == EINTR) {
                continue;
            }
            if (received < 0) {
                return -errno;
            }
            truncated = (message.msg_flags & MSG_TRUNC) != 0;
            return static_cast<long>(received);
        }
    }

    void finish() override {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
};

// Ends the question however the reading ends.
class TQuestion {
public:
    explicit TQuestion(TRouteNetlink& netlink) : netlink_(netlink) {}
    ~TQuestion() { netlink_.finish(); }
    TQuestion(const TQuestion&) = delete;
    TQuestion& operator=(const TQuestion&) = delete;

private:
    TRouteNetlink& netlink_;
};

// A name is the user's to choose, but it becomes part of a log line: a CR or LF would split the
// line and a Ctrl+Z would end the file for every reader, so control characters go.
std::string entry_name_of(const std::string& name) {
    std::string entry = ansi_from_utf8(name);
    std::replace_if(
        entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; },
        '?');
    return entry;
}

struct TLinkRequest {
    nlmsghdr header;
    ifinfomsg info;
    // Statistics make up most of each link's message and are of no use here.
    rtattr ext_mask_attribute;
    uint32_t ext_mask;
};

}  // namespace

TLinuxRasApi::TLinuxRasApi(TConnectionNamer* namer, std::vector<std::string> ignore,
                           TRouteNetlink* netlink, const TClock* clock)
    : namer_(namer),
      ignore_(std::move(ignore)),
      system_clock_(clock == nullptr ? std::make_unique<TSystemClock>() : nullptr),
      clock_(clock != nullptr ? clock : system_clock_.get()),
      kernel_netlink_(netlink == nullptr ? std::make_unique<TKernelRouteNetlink>() : nullptr),
      netlink_(netlink != nullptr ? netlink : kernel_netlink_.get()),
      receive_buffer_(kReceiveBufferSize) {}

TLinuxRasApi::~TLinuxRasApi() {
    if (notices_fd_ >= 0) {
        close(notices_fd_);
    }
}

int TLinuxRasApi::read_links() {
    // A link that came or went while the table was dumped can leave the dump without a link
    // or with one twice; the table is read again at once rather than a tick later, so that a
    // change somewhere else (a Wi-Fi roaming) does not make the poll fail.
    for (int attempt = 1;; ++attempt) {
        bool interrupted = false;
        const int error = dump_links(interrupted);
        if (error != 0) {
            return error;
        }
        if (!interrupted) {
            return 0;
        }
        if (attempt == kDumpTries) {
            links_.clear();
            return EAGAIN;
        }
    }
}

int TLinuxRasApi::dump_links(bool& interrupted) {
    links_.clear();
    interrupted = false;
    const TQuestion question(*netlink_);

    TLinkRequest request;
    std::memset(&request, 0, sizeof request);
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = ++sequence_;
    request.info.ifi_family = AF_UNSPEC;
    request.ext_mask_attribute.rta_len = RTA_LENGTH(sizeof request.ext_mask);
    request.ext_mask_attribute.rta_type = IFLA_EXT_MASK;
    request.ext_mask = RTEXT_FILTER_SKIP_STATS;
    if (const int error = netlink_->ask(&request, sizeof request); error != 0) {
        return error;
    }

    for (;;) {
        bool truncated = false;
        const long received =
            netlink_->receive(receive_buffer_.data(), receive_buffer_.size(), truncated);
        if (received < 0) {
            return static_cast<int>(-received);
        }
        if (truncated) {
            return EMSGSIZE;
        }
        if (received == 0) {
            return EPROTO;  // the answer ended without its NLMSG_DONE
        }
        auto length = static_cast<unsigned>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(receive_buffer_.data());
             NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence_) {
                continue;
            }
            if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
                interrupted = true;
            }
            if (header->nlmsg_type == NLMSG_DONE) {
                return 0;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                return error->error != 0 ? -error->error : EPROTO;
            }
            note_link(header);
        }
    }
}

bool TLinuxRasApi::note_link(const void* message) {
    const auto* header = static_cast<const nlmsghdr*>(message);
    if (header->nlmsg_type != RTM_NEWLINK && header->nlmsg_type != RTM_DELLINK) {
        return false;
    }
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    std::optional<TLink> running;
    if (header->nlmsg_type == RTM_NEWLINK &&
        (info->ifi_flags & kConnectionFlags) == kConnectionFlags) {
        // A rename is told as a new message of the same index, under its new name.
        auto attributes_length = static_cast<unsigned>(IFLA_PAYLOAD(header));
        for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, attributes_length);
             attribute = RTA_NEXT(attribute, attributes_length)) {
            if (attribute->rta_type == IFLA_IFNAME) {
                const auto* name = static_cast<const char*>(RTA_DATA(attribute));
                running = TLink{info->ifi_index,
                                std::string(name, strnlen(name, RTA_PAYLOAD(attribute)))};
                break;
            }
        }
    }
    const auto known = std::find_if(links_.begin(), links_.end(), [&](const TLink& link) {
        return link.index == info->ifi_index;
    });
    if (known == links_.end()) {
        if (!running) {
            return false;
        }
        links_.push_back(std::move(*running));
        return true;
    }
    if (running && *running == *known) {
        return false;
    }
    if (running) {
        *known = std::move(*running);
    } else {
        links_.erase(known);
    }
    return true;
}

int TLinuxRasApi::follow_notices(int receive_buffer) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (fd < 0) {
        return errno;
    }
    if (receive_buffer > 0 &&
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    sockaddr_nl local;
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK;
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        close(fd);
        return error;
    }
    // Subscribed first, dumped after: a change while the dump is read is told after it as well.
    notices_fd_ = fd;
    dump_due_ = true;
    return 0;
}

void TLinuxRasApi::take_changes() {
    if (notices_fd_ < 0) {
        return;
    }
    for (;;) {
        iovec part{receive_buffer_.data(), receive_buffer_.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = recvmsg(notices_fd_, &message, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (received < 0 || (message.msg_flags & MSG_TRUNC) != 0) {
            // Notices were lost (ENOBUFS: the socket overflowed): only a new dump knows the
            // table now. What is told after the loss is newer than the dump, what came before
            // it older, and the dump is read at the next call.
            if (received < 0 && errno == ENOBUFS) {
                ++notices_lost_;
            }
            dump_due_ = true;
            if (received < 0 && errno != ENOBUFS) {
                return;
            }
            continue;
        }
        if (dump_due_) {
            continue;
        }
        auto length = static_cast<unsigned>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(receive_buffer_.data());
             NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
            if (note_link(header)) {
                changed_ = true;
            }
        }
    }
}

bool TLinuxRasApi::may_change() const {
    return notices_fd_ < 0 || dump_due_ || changed_ || !settled_;
}

const TLinuxRasApi::TNamedLink& TLinuxRasApi::named(const TLink& link) {
    for (const TNamedLink& known : names_) {
        if (known.index == link.index && known.interface_name == link.name) {
            return known;
        }
    }
    const TConnectionName connection =
        namer_ != nullptr ? namer_->connection_name(link.name, false) : TConnectionName{};
    names_.push_back({link.index, link.name, connection.name,
                      entry_name_of(connection.name.empty() ? link.name : connection.name),
                      clock_->read(), connection.pending, connection.pending});
    return names_.back();
}

void TLinuxRasApi::settle(TNamedLink& link) {
    const TConnectionName connection = namer_->connection_name(link.interface_name, true);
    // On the monotonic clock, so that a wall clock set while the link waits neither ends the
    // wait nor makes it longer.
    const auto waited = clock_->monotonic_now() - link.first_sighting.monotonic;
    if (connection.pending && waited < std::chrono::seconds(kNameWaitSeconds)) {
        return;
    }
    link.pending = false;
    link.connection_name = connection.name;
    link.entry_name =
        entry_name_of(connection.name.empty() ? link.interface_name : connection.name);
}

bool TLinuxRasApi::ignored(const TLink& link) {
    const auto matches = [this](const std::string& name) {
        return std::any_of(ignore_.begin(), ignore_.end(), [&](const std::string& pattern) {
            return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        });
    };
    // The interface name first: a link left out by it costs no question to NetworkManager.
    return matches(link.name) || matches(named(link).connection_name);
}

uint32_t TLinuxRasApi::enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) {
    first_sighting_.reset();
    settled_ = false;
    changed_ = false;
    if (notices_fd_ < 0 || dump_due_) {
        if (const int error = read_links(); error != 0) {
            return static_cast<uint32_t>(error);
        }
        dump_due_ = false;
    }
    // The table stays as the notices keep it; the answer leaves out what it must.
    std::vector<TLink> links = links_;
    // Forget the links that are gone, so that one coming back is named afresh. One that went
    // while it waited for its name was online all the same, and is told of once more.
    std::optional<TNamedLink> went;
    std::erase_if(names_, [&links, &went](const TNamedLink& named) {
        const bool gone = std::none_of(links.begin(), links.end(), [&](const TLink& link) {
            return link.index == named.index && link.name == named.interface_name;
        });
        if (gone && named.pending) {
            went = named;
        }
        return gone;
    });
    // Once a poll, each link still waiting asks again, or its wait ends.
    for (TNamedLink& named : names_) {
        if (named.pending) {
            settle(named);
        }
    }
    if (!ignore_.empty()) {
        std::erase_if(links, [this](const TLink& link) { return ignored(link); });
    }
    const auto count = static_cast<uint32_t>(links.size());
    if (count == 0 && went) {
        const uint32_t result = answer_enumeration(1, went->entry_name, buffer, size, connections);
        connections = 0;
        if (result == 0) {
            first_sighting_ = went->first_sighting;
        }
        return result;
    }
    if (count == 0 || count * sizeof(TRasConn) > size) {
        // No name to give, or the call fails for want of room: nobody is asked for one.
        settled_ = !went;
        return answer_enumeration(count, {}, buffer, size, connections);
    }
    // The oldest link comes first, whatever order the kernel lists them in.
    const auto first =
        std::min_element(links.begin(), links.end(),
                         [](const TLink& a, const TLink& b) { return a.index < b.index; });
    const TNamedLink& link = named(*first);
    const uint32_t result = answer_enumeration(count, link.entry_name, buffer, size, connections);
    if (link.held) {
        first_sighting_ = link.first_sighting;
    }
    // A name still awaited is asked for again at the next call, told or not.
    settled_ = !link.pending;
    return result == 0 && link.pending ? kRasNamePending : result;
}

}  // namespace tvl
