// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// What tells one state of a file from another without reading it: its identity, size and the
// times of its last change, to the nanosecond where the system keeps them.
struct TFileStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    int64_t ctime_sec = 0;
    int64_t ctime_nsec = 0;

    bool same_file(const TFileStamp& other) const {
        return device == other.device && inode == other.inode;
    }
    // The later of the two change times, in nanoseconds since 1970.
    int64_t changed_ns() const;
    bool operator==(const TFileStamp&) const = default;
};

// The system calls the log and checkpoint writers are made of, as a seam: a test can make a
// deletion or a write fail, which permissions cannot do for root, and see the order of the calls.
// Failures leave errno set, as the system calls do.
class TFileSystem {
public:
    virtual ~TFileSystem() = default;
    virtual bool file_exists(const std::string& path) const;
    virtual bool delete_file(const std::string& path);
    // write(2): the bytes written, or -1.
    virtual long write(int fd, const char* data, size_t size);
    // Flushes the file's data to the disk; 0 or -1.
    virtual int sync(int fd);
    // Replaces `to` by `from` in one step, the new name reaching the disk; 0 or -1.
    virtual int replace(const std::string& from, const std::string& to);
};

// Opens one of the program's own files, the log or the checkpoint, with open(2)'s flags: on
// Linux never through a symbolic link as its last part, created with mode 0600, and only when it
// is a regular file of this user's. A link or another user's file raises EInOutError naming it;
// any other failure gives -1 with errno set.
int open_own_file(const std::string& path, int flags);

// The stamp of the open file fd; false (errno set) when it cannot be had.
bool stamp_of_file(int fd, TFileStamp& stamp);
// The stamp of the regular file at path; false when there is none, errno EISDIR for a folder.
bool stamp_of_path(const std::string& path, TFileStamp& stamp);

// One append as its writer saw it: the file just before and just after, and nobody else's bytes
// in between. A reader that knows the file as `before` needs to read only what follows.
struct TOwnAppend {
    std::string path;
    TFileStamp before;
    TFileStamp after;
};

// The program's own latest appends to its log. The writer records them; the totals ask whether a
// file they knew became the file they see by these appends alone.
class TOwnAppends {
public:
    void record(TOwnAppend append);
    // Whether the recorded appends to path lead from `from` to `to`, one after the other.
    bool lead(const std::string& path, const TFileStamp& from, const TFileStamp& to) const;

private:
    // A reader a few appends behind reads the whole file once; that is all a longer memory saves.
    static constexpr size_t kKept = 16;
    std::vector<TOwnAppend> appends_;
};

// Appends one line and its CR LF to the log at path, creating the file when missing (opening never
// empties it), and flushes it to the disk before returning, so a checkpoint removed afterwards is
// never the only copy of its session. The line is written behind a line end: a log whose last
// bytes are none gets CR LF first, and a Ctrl+Z as its very last byte is cut off before. A failed
// or short write raises EInOutError and cuts off again what of the line reached the file, unless
// someone else wrote to the file meanwhile. The append is recorded in appends when it is given.
void append_line(TFileSystem& files, const std::string& path, std::string_view line,
                 TOwnAppends* appends = nullptr);

// Replaces the file at path by one holding the line and its CR LF: written to a new file beside it,
// flushed, and renamed over it, so that the file always holds either its old line or the new one.
// Where no new file can be made beside it (a folder the user may not write to, with a file in it
// that he may), the file is rewritten in place instead: the new line over the old one, then cut
// to its length. Raises EInOutError; a failure before the rename leaves the old file whole.
void replace_with_line(TFileSystem& files, const std::string& path, std::string_view line);

// What a kill in the middle of an append leaves is a last line without its line end (write() may
// stop at a page boundary). When that line begins with `start`, or is cut within it, it is cut
// off back to the last line end; true when so. A log whose last line is ended, or that is
// missing, stays as it is. Raises EInOutError.
bool cut_unfinished_line(TFileSystem& files, const std::string& path, std::string_view start);

// Replaces the file at path by a new one holding bytes, the way a document is saved: written to
// a new file of a name nobody can foresee in the same folder (made there with O_EXCL, never
// through a link, with the mode 0666 less the umask), flushed, and renamed over path. Whatever
// stands under path, a link to anything too, is replaced, never written through; a failure leaves
// it whole and takes the new file away again. Raises EInOutError.
void replace_file(TFileSystem& files, const std::string& path, std::string_view bytes);

// The name replace_with_line writes to before the rename; one left over from a crash is no
// checkpoint and may be removed.
std::string new_file_beside(const std::string& path);

}  // namespace tvl
