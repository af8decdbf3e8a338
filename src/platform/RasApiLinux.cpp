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

#include "Ansi.h"

namespace tvl {
namespace {

// Point-to-point is what PPP, tun and WireGuard links have and Ethernet, Wi-Fi and loopback
// lack; running means the link is really carrying traffic, not just configured up (a tun
// whose VPN program has gone, a modem link still negotiating).
constexpr unsigned kConnectionFlags = IFF_POINTOPOINT | IFF_UP | IFF_RUNNING;

// The kernel fills a dump message up to 32 KiB when the reader offers that much room.
constexpr size_t kReceiveBufferSize = 32 * 1024;

// Closes the socket however the read ends.
class TSocket {
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

struct TLinkRequest {
    nlmsghdr header;
    ifinfomsg info;
    // Statistics make up most of each link's message and are of no use here.
    rtattr ext_mask_attribute;
    uint32_t ext_mask;
};

}  // namespace

TLinuxRasApi::TLinuxRasApi(TConnectionNamer* namer, std::vector<std::string> ignore)
    : namer_(namer), ignore_(std::move(ignore)), receive_buffer_(kReceiveBufferSize) {}

int TLinuxRasApi::read_links() {
    links_.clear();
    const TSocket socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (socket.fd() < 0) {
        return errno;
    }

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
    sockaddr_nl kernel;
    std::memset(&kernel, 0, sizeof kernel);
    kernel.nl_family = AF_NETLINK;
    if (sendto(socket.fd(), &request, sizeof request, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0) {
        return errno;
    }

    bool interrupted = false;
    for (;;) {
        iovec part{receive_buffer_.data(), receive_buffer_.size()};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = recvmsg(socket.fd(), &message, 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            return EMSGSIZE;
        }
        auto length = static_cast<unsigned>(received);
        for (auto* header = reinterpret_cast<nlmsghdr*>(receive_buffer_.data());
             NLMSG_OK(header, length); header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != sequence_) {
                continue;
            }
            if ((header->nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
                // The table changed under the dump; the next tick reads it afresh.
                interrupted = true;
            }
            if (header->nlmsg_type == NLMSG_DONE) {
                return interrupted ? EAGAIN : 0;
            }
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                return error->error != 0 ? -error->error : EPROTO;
            }
            if (header->nlmsg_type != RTM_NEWLINK) {
                continue;
            }
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
            if ((info->ifi_flags & kConnectionFlags) != kConnectionFlags) {
                continue;
            }
            auto attributes_length = static_cast<unsigned>(IFLA_PAYLOAD(header));
            for (auto* attribute = IFLA_RTA(info); RTA_OK(attribute, attributes_length);
                 attribute = RTA_NEXT(attribute, attributes_length)) {
                if (attribute->rta_type == IFLA_IFNAME) {
                    const auto* name = static_cast<const char*>(RTA_DATA(attribute));
                    links_.push_back({info->ifi_index,
                                      std::string(name, strnlen(name, RTA_PAYLOAD(attribute)))});
                    break;
                }
            }
        }
    }
}

const TLinuxRasApi::TNamedLink& TLinuxRasApi::named(const TLink& link) {
    for (const TNamedLink& known : names_) {
        if (known.index == link.index && known.interface_name == link.name) {
            return known;
        }
    }
    const std::string connection =
        namer_ != nullptr ? namer_->connection_name(link.name) : std::string();
    std::string name = connection;
    if (name.empty()) {
        name = link.name;
    }
    // A name is the user's to choose, but it becomes part of a log line: a CR or LF would split
    // the line and a Ctrl+Z would end the file for every reader, so control characters go.
    std::string entry = ansi_from_utf8(name);
    std::replace_if(
        entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; },
        '?');
    names_.push_back({link.index, link.name, connection, std::move(entry)});
    return names_.back();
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
    if (const int error = read_links(); error != 0) {
        return static_cast<uint32_t>(error);
    }
    // Forget the links that are gone, so that one coming back is named afresh.
    std::erase_if(names_, [this](const TNamedLink& named) {
        return std::none_of(links_.begin(), links_.end(), [&](const TLink& link) {
            return link.index == named.index && link.name == named.interface_name;
        });
    });
    if (!ignore_.empty()) {
        std::erase_if(links_, [this](const TLink& link) { return ignored(link); });
    }
    const auto count = static_cast<uint32_t>(links_.size());
    if (count == 0 || count * sizeof(TRasConn) > size) {
        // No name to give, or the call fails for want of room: nobody is asked for one.
        return answer_enumeration(count, {}, buffer, size, connections);
    }
    // The oldest link comes first, whatever order the kernel lists them in.
    const auto first =
        std::min_element(links_.begin(), links_.end(),
                         [](const TLink& a, const TLink& b) { return a.index < b.index; });
    return answer_enumeration(count, named(*first).entry_name, buffer, size, connections);
}

}  // namespace tvl
