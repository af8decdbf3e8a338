// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// One program at a time works on a log; a second would log every session twice. The one that
// works on it holds the lock of the lock file beside the log ("tvl.lock" beside "tvl.log"), so
// that every spelling of the log's path, and every environment, meets the same lock. On Linux it
// is an open file description lock (F_OFD_SETLK), which the system lets go however the program
// ends: no stale lock is ever left, and the file is never removed, since removing it would let a
// third program lock a new file while the second still holds the old one. On Windows the file is
// held open and shared with nobody.
//
// Any program may ask whether the lock is held without taking it (lock_is_held); the one that
// holds it hears of later starts on its local socket (make_instance_socket).

// The lock file of a log: its extension replaced by ".lock" ("x/tvl.log" gives "x/tvl.lock"),
// or ".lock" added where it has none.
std::string lock_file_of(std::string_view log_file);

// The mode the program's own files (log, checkpoint, lock) are made with: 0600, the user's alone.
// The system service makes them 0640 instead, so that its group can read its log.
unsigned own_file_mode();
void set_own_file_mode(unsigned mode);

// Who holds a log's lock, as the holder wrote it into the lock file, so that a program that
// finds the lock held can say what holds it and where to ask it.
struct TLockHolder {
    std::string kind;  // "tray" or "service"
    long pid = 0;
    std::string socket;  // where it answers (make_instance_socket); empty when nowhere
    bool operator==(const TLockHolder&) const = default;
};

class TLogLock {
public:
    explicit TLogLock(std::string path);
    ~TLogLock();  // lets the lock go; the file stays
    TLogLock(const TLogLock&) = delete;
    TLogLock& operator=(const TLogLock&) = delete;

    // Takes the lock, making the file (mode 0600) when missing; false while another program
    // holds it. Raises std::system_error naming the file when it cannot be opened, or (Linux)
    // when it is a link, no regular file or another user's: a lock file someone else can open
    // is a lock he can hold against this user.
    bool try_take();
    bool taken() const;
    const std::string& path() const { return path_; }
    // Writes the holder into the taken lock's file in place of what an earlier holder left, and
    // removes the socket folder that one left behind when it was killed. Linux only; a failure
    // is passed over, since the lock holds all the same.
    void record_holder(const TLockHolder& holder);

private:
    std::string path_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Whether a program holds the lock of the lock file at path, asked without taking it (Linux:
// F_OFD_GETLK); false when there is no such file. Raises std::system_error naming the file when
// it cannot be asked.
bool lock_is_held(const std::string& path);

// The holder recorded in the lock file at path: one line "<kind> <pid> <socket>". Nothing when
// the file is missing, empty, unreadable or holds no such line (a holder of an older version).
std::optional<TLockHolder> read_lock_holder(const std::string& path);

// The local socket on which the program that holds a log's lock hears of later starts and
// answers status calls: one line a request ("show\n" brings its main window up; a line it does
// not know is passed over). A caller finds it in the lock file's holder line.
//
// Linux: made by the holder at its start, "<folder>/socket" in a new folder of a random name,
// "<runtime_dir>/tarvelo-XXXXXX", or "<temp_dir>/tarvelo-XXXXXX" when runtime_dir
// ($XDG_RUNTIME_DIR) is empty or relative, or leaves no room for a socket's path. The folder is
// made with mkdir, which fails on anything in its place, so a name someone else planted first is
// passed by and never used; it is the user's alone (0700), or with group_access open to the
// program's group (0750, the socket 0660), as the system service's group asks it. Raises
// std::system_error naming the folder when none can be made.
// Windows: a local pipe's name for the user and a random part.
std::string make_instance_socket(const std::string& runtime_dir,
                                 const std::string& temp_dir = "/tmp", bool group_access = false);

// Removes a socket that make_instance_socket gave and its folder, when they are this user's.
void remove_instance_socket(const std::string& socket_path);

#ifndef _WIN32

// Whether the program at the other end of a connected local socket may ask this one
// (SO_PEERCRED): the user himself or root, and with group_access also a member of this
// program's group (its primary group or one of its others, SO_PEERGROUPS).
bool peer_may_ask(int fd, bool group_access);

// A connection to the holder's socket, or -1. Only a holder the lock file vouches for is asked:
// the lock file a regular file that only its owner may write, the socket's folder (looked at
// with lstat) a folder of the lock file's owner that nobody else may write to and others may not
// enter, and the program that answers (SO_PEERCRED) the lock file's owner. So a folder or a
// listener planted by somebody else is never asked, however its name was guessed.
int connect_to_holder(const std::string& lock_file, const TLockHolder& holder);

#endif

}  // namespace tvl
