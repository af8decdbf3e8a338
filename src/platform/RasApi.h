// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Clock.h"

namespace tvl {

// The dial-up enumeration as the tick uses it: room for one connection, a result code, the
// number of active connections and the first one's entry name. Windows answers it with
// RasEnumConnectionsA itself; elsewhere the active point-to-point interfaces play the part.

inline constexpr uint32_t kRasMaxEntryName = 256;
// More connections are active than the buffer has room for.
inline constexpr uint32_t kRasErrorBufferTooSmall = 603;
// A link is there, but the name its user knows it by has not come yet: the tick starts its
// session once it has. The number of connections and the first one's name, as far as it is
// known, are filled in as on success. Bit 29 marks a code of our own, never one of the system's.
inline constexpr uint32_t kRasNamePending = 0x20000001;

// One connection record in its original 412-byte form. Only szEntryName is ever read: at most
// kRasMaxEntryName + 1 characters, ended by a NUL when shorter.
struct TRasConn {
    uint32_t dwSize;
    uint32_t hrasconn;
    char szEntryName[kRasMaxEntryName + 1];
    char szDeviceType[17];
    char szDeviceName[129];
};
static_assert(sizeof(TRasConn) == 412, "the record the tick prepares is 412 bytes");

class TRasApi {
public:
    virtual ~TRasApi() = default;
    // RasEnumConnectionsA with room for one record: size is the buffer's size in bytes,
    // connections receives their number. 0 on success, with the first connection in buffer
    // when there is one; kRasErrorBufferTooSmall when two or more are active (connections
    // and size then say how many and how much room they would need); any other non-zero
    // value for any other failure.
    virtual uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) = 0;
    // When the last answer's first connection was first seen, where that was before the answer
    // because the enumeration held it back for its name: the session is dated and timed from
    // then. Also given with an answer of no connection and the record filled in: a link that
    // went before its name came, there from then until now. Nothing otherwise, as from the
    // dial-up call.
    virtual std::optional<TClockReading> first_sighting() const { return std::nullopt; }

    // An enumeration the system tells of every change need not ask it on every tick. change_fd
    // is a descriptor that turns readable when something may have changed (-1: none, every call
    // asks the system), take_changes reads what it tells without waiting, and may_change says
    // whether the next call could answer other than the last: only after a change was told,
    // or when the last answer wants a second look (a failure, a name still awaited).
    virtual int change_fd() const { return -1; }
    virtual void take_changes() {}
    virtual bool may_change() const { return true; }
};

// The first connection's entry name in a record: up to its NUL, or all of the field when the
// name fills it.
std::string entry_name(const TRasConn& record);

// One poll as the tick makes it: a record cleared and sized afresh, with room for one.
struct TRasPoll {
    uint32_t result = 0;
    uint32_t connections = 0;
    TRasConn record{};
    // The one place where a session learns that its link was there before the poll.
    std::optional<TClockReading> first_sighting;
};
TRasPoll poll_connections(TRasApi& ras);

// The answer every implementation gives for count active connections whose first is named
// first_name (bytes as the record takes them): the buffer-size rule and the name's copy, cut
// to the record's room without a NUL when it fills it.
uint32_t answer_enumeration(uint32_t count, std::string_view first_name, TRasConn& buffer,
                            uint32_t& size, uint32_t& connections);

#ifdef __linux__

// What is known of the name an interface's connection has for its user.
struct TConnectionName {
    // The link has a name that has not come yet: ask again.
    bool pending = false;
    std::string name;  // UTF-8; empty when it has none, or none yet
};

// Gives an interface's connection the name its user knows it by. Asked when an interface
// appears, and again (again set) on the polls while its name is pending, never per tick
// otherwise. Only the first question of an appearance may wait, and briefly.
class TConnectionNamer {
public:
    virtual ~TConnectionNamer() = default;
    virtual TConnectionName connection_name(const std::string& interface_name, bool again) = 0;
};

// The kernel's routing socket, as the Linux enumeration talks to it: one question at a time on
// a socket of its own, its answer read one datagram after the other. A seam, so that a test can
// give the enumeration answers the kernel gives only now and then (a dump cut short by a change
// to the link table).
class TRouteNetlink {
public:
    virtual ~TRouteNetlink() = default;
    // Opens a socket and sends the request; 0 or an errno.
    virtual int ask(const void* request, size_t length) = 0;
    // The next datagram of the answer into buffer: its length, or an errno as a negative value.
    // truncated tells that the datagram was longer than the buffer.
    virtual long receive(char* buffer, size_t size, bool& truncated) = 0;
    // Closes the question's socket, however the reading ended.
    virtual void finish() = 0;
};

// The active connections of a Linux machine: the network interfaces that are point-to-point,
// up and running (PPP of modems, mobile broadband and PPPoE, tun VPNs, WireGuard), read from
// the kernel's link table in the order of their interface indexes. An entry's name is what
// the namer says, else the interface name, converted to Windows-1252.
// Links the user told us to leave out (always-on tunnels that would count as one endless session
// and hide every other connection behind 603) are not counted: each pattern is matched,
// shell-style (fnmatch), against the interface name and against the namer's name.
// A link whose name is pending is held back (kRasNamePending) until the name comes or
// kNameWaitSeconds pass, so that the session bears its name and a pattern meets it.
class TLinuxRasApi final : public TRasApi {
public:
    // Without a namer every entry is named after its interface; without a netlink the kernel's
    // own routing socket is asked; without a clock the system's tells the wait.
    explicit TLinuxRasApi(TConnectionNamer* namer = nullptr, std::vector<std::string> ignore = {},
                          TRouteNetlink* netlink = nullptr, const TClock* clock = nullptr);
    ~TLinuxRasApi() override;
    TLinuxRasApi(const TLinuxRasApi&) = delete;
    TLinuxRasApi& operator=(const TLinuxRasApi&) = delete;

    // A dump the link table's change cut short is asked again at once, this often in all,
    // before the poll fails.
    static constexpr int kDumpTries = 3;
    // The longest a link waits for its name; then it keeps its interface's.
    static constexpr int kNameWaitSeconds = 5;
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override;
    std::optional<TClockReading> first_sighting() const override { return first_sighting_; }

    // From now on the link table is kept from the kernel's notices of links coming, going and
    // changing, on a socket of the calling thread's network namespace, and a call asks the
    // kernel only for its first dump and again after notices were lost. receive_buffer: the
    // socket's, in bytes (0: the system's). 0 or an errno; on failure every call dumps as before.
    int follow_notices(int receive_buffer = 0);
    int change_fd() const override { return notices_fd_; }
    void take_changes() override;
    bool may_change() const override;
    // How often the notices overflowed their socket, so that the table was dumped anew.
    int notices_lost() const { return notices_lost_; }

private:
    struct TLink {
        int index;
        std::string name;
        bool operator==(const TLink&) const = default;
    };
    struct TNamedLink {
        int index;
        std::string interface_name;
        std::string connection_name;  // the namer's, UTF-8; empty when it has none
        std::string entry_name;       // Windows-1252
        TClockReading first_sighting;
        bool pending = false;  // its name has not come yet
        bool held = false;     // it waited for its name
    };

    // The running point-to-point links into links_; 0 or an errno.
    int read_links();
    // One dump of the link table; interrupted tells that it changed while being read.
    int dump_links(bool& interrupted);
    // A link's netlink message (its nlmsghdr), dumped or told, into the table; whether the
    // table changed.
    bool note_link(const void* message);
    const TNamedLink& named(const TLink& link);
    // Asks again for a pending name, or ends the wait for it.
    void settle(TNamedLink& link);
    bool ignored(const TLink& link);

    TConnectionNamer* namer_;
    std::vector<std::string> ignore_;
    std::unique_ptr<TClock> system_clock_;
    const TClock* clock_;
    std::optional<TClockReading> first_sighting_;
    std::unique_ptr<TRouteNetlink> kernel_netlink_;
    TRouteNetlink* netlink_;
    std::vector<char> receive_buffer_;
    std::vector<TLink> links_;
    // Following the notices: their socket, a dump owed (at the start, after notices were lost),
    // a change told since the last call, and whether the last answer can stand until one is.
    int notices_fd_ = -1;
    bool dump_due_ = false;
    bool changed_ = false;
    bool settled_ = false;
    int notices_lost_ = 0;
    // The names of the links seen on the last call: a link keeps the name it had when it
    // appeared (or when its wait for it ended), and one that went away is asked again when it
    // comes back.
    std::vector<TNamedLink> names_;
    uint32_t sequence_ = 0;
};

#endif

#ifdef _WIN32

// Windows dial-up networking itself.
class TWindowsRasApi final : public TRasApi {
public:
    uint32_t enum_connections(TRasConn& buffer, uint32_t& size, uint32_t& connections) override;
};

#endif

// This system's enumeration: dial-up networking on Windows, the running point-to-point links
// named through NetworkManager on Linux, less those matching a pattern of ignore. follow: on
// Linux, the links are followed through the kernel's notices (change_fd) rather than asked for
// on every call; the caller then calls take_changes whenever change_fd turns readable.
std::unique_ptr<TRasApi> make_system_ras_api(const std::vector<std::string>& ignore = {},
                                             bool follow = false);

}  // namespace tvl
