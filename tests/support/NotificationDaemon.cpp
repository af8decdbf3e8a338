// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationDaemon.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tvl::test {
namespace {

// Waits (20 s at most) until the name has an owner on the bus.
constexpr const char* kWaitForName = R"(
import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
deadline = time.monotonic() + 20
while not bus.name_has_owner('org.freedesktop.Notifications'):
    if time.monotonic() > deadline:
        sys.exit(1)
    time.sleep(0.02)
)";

// Writes each Notify call's image-data hint to argv[2], a line each: the signature of its values,
// then the values, the bytes in hex; "-" for a call without one.
constexpr const char* kReadImages = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
mock = dbus.Interface(bus.get_object('org.freedesktop.Notifications',
                                     '/org/freedesktop/Notifications'), 'org.freedesktop.DBus.Mock')
codes = {dbus.Int32: 'i', dbus.Boolean: 'b'}
with open(sys.argv[2], 'w') as out:
    for _, args in mock.GetMethodCalls('Notify'):
        image = args[6].get('image-data')
        if image is None:
            print('-', file=out)
            continue
        signature = ''.join(codes.get(type(v), '?') for v in image[:6])
        data = image[6]
        if isinstance(data, dbus.ByteArray) or getattr(data, 'signature', None) == 'y':
            signature += 'ay'
        print(signature, *[int(v) for v in image[:6]], bytes(int(b) for b in data).hex(), file=out)
)";

// Puts a Notify in the daemon's place that waits while argv[2] is there, then notes its answer
// in argv[3].
constexpr const char* kHoldAnswers = R"(
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
mock = dbus.Interface(bus.get_object('org.freedesktop.Notifications',
                                     '/org/freedesktop/Notifications'), 'org.freedesktop.DBus.Mock')
code = f"""
while os.path.exists({sys.argv[2]!r}):
    time.sleep(0.02)
with open({sys.argv[3]!r}, 'a') as answered:
    answered.write('answered\\n')
ret = self.next_id
self.next_id += 1
"""
mock.AddMethod('org.freedesktop.Notifications', 'Notify', 'susssasa{sv}i', 'u', code)
)";

// A file that cannot be opened reads as the empty text, since the stream's iterator then equals
// the end one at once. answers_since_hold() so counts 0 when no answer file is there.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes lower-case digits alone, as Python's bytes.hex() writes them: '7' gives 7, 'c' gives 99 -
// 97 + 10 = 12.
int hex_digit(char c) {
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

}  // namespace

// An empty reason means the daemon can run, so it must stay empty; the package is named only after
// a real one.
std::string notification_daemon_unavailable_reason() {
    const std::string reason = private_bus_unavailable_reason("dbusmock");
    return reason.empty() ? reason : reason + " (package python3-dbusmock)";
}

// The files lie in the bus's temp folder and go with it, so the bus must outlive the use of this
// object.
TNotificationDaemon::TNotificationDaemon(const TPrivateBus& bus)
    : bus_address_(bus.address()),
      log_file_(bus.file("notifications.calls")),
      hold_file_(bus.file("notifications.hold")),
      answered_file_(bus.file("notifications.answered")) {
    TChildProcess::TOptions on_bus;
    // With --session dbusmock looks up its bus in this variable; without it the daemon would go to
    // the machine's own session bus.
    on_bus.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    on_bus.quiet = true;
    process_ = std::make_unique<TChildProcess>(
        std::vector<std::string>{kPython, "-m", "dbusmock", "--session", "--template",
                                 "notification_daemon", "--logfile", log_file_},
        on_bus);
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    // A started process does not own its bus name yet, and a Notify sent too soon could find
    // nobody there. The script ends with 1 after its deadline, which raises here.
    if (run_program({kPython, "-c", kWaitForName, bus.address()}, quiet) != 0) {
        throw std::runtime_error("the notification daemon stand-in did not come up");
    }
}

std::vector<std::string> TNotificationDaemon::notify_calls() const {
    std::vector<std::string> calls;
    std::ifstream log(log_file_, std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        // "<time> <method> <arguments>"
        const size_t method = line.find(' ');
        // The space belongs to the comparison: it keeps out a method whose name merely begins with
        // Notify.
        if (method == std::string::npos || line.compare(method + 1, 7, "Notify ") != 0) {
            continue;
        }
        std::string call = line.substr(method + 1);
        // The picture's value is Python's repr of a struct: from its "(" to the one that closes it.
        const std::string key = "\"image-data\": ";
        const size_t value = call.find(key);
        // Without the hint npos is carried on into open, and the call is kept as it was logged.
        const size_t open = value == std::string::npos ? value : call.find('(', value);
        if (open != std::string::npos) {
            size_t end = open;
            // The scan starts on the "(" itself, so depth is 1 before it is first tested. For "(1,
            // (2), 3)" it goes 1, 2, 1, 0 and stops on the last character.
            for (int depth = 0; end < call.size(); ++end) {
                depth += call[end] == '(' ? 1 : call[end] == ')' ? -1 : 0;
                if (depth == 0) {
                    break;
                }
            }
            // Cuts from behind the key, not from the "(", so that a type name written before it
            // goes too. With value at 10 and end at 90, the key's 14 characters stay and 91 - 24 =
            // 67 are replaced. If nothing closes the struct, end is the call's size and replace()
            // limits the count to what is left.
            call.replace(value + key.size(), end + 1 - (value + key.size()), "<image>");
        }
        calls.push_back(call);
    }
    return calls;
}

// Asks the daemon over the bus instead of reading its log, because the D-Bus types of the values
// are wanted. The daemon must be free to answer: while a Notify is held, this question waits as
// well.
std::vector<std::optional<TNotificationDaemon::TImage>> TNotificationDaemon::notice_images() const {
    const std::string out = log_file_ + ".images";
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    if (run_program({kPython, "-c", kReadImages, bus_address_, out}, quiet) != 0) {
        throw std::runtime_error("the notification daemon stand-in's calls could not be read");
    }
    std::vector<std::optional<TImage>> images;
    std::istringstream lines(read_file(out));
    for (std::string line; std::getline(lines, line);) {
        if (line == "-") {
            // The empty entry keeps each image at the index of its Notify call.
            images.emplace_back();
            continue;
        }
        std::istringstream fields(line);
        TImage image;
        int has_alpha = 0;
        std::string hex;
        fields >> image.signature >> image.width >> image.height >> image.rowstride >> has_alpha >>
            image.bits_per_sample >> image.channels >> hex;
        image.has_alpha = has_alpha != 0;
        // Two digits make a byte: "c0" gives 12 * 16 + 0 = 192. Comparing k + 1 with the size,
        // instead of k with the size less 1, keeps an empty text from wrapping round below zero.
        for (size_t k = 0; k + 1 < hex.size(); k += 2) {
            image.bytes += static_cast<char>(hex_digit(hex[k]) * 16 + hex_digit(hex[k + 1]));
        }
        images.push_back(image);
    }
    return images;
}

// Both files are made ready before the waiting Notify is put in: a call that came to it without
// the hold file would be answered at once. Emptying the answer file starts the count for
// answers_since_hold() anew.
void TNotificationDaemon::hold_answers() const {
    std::ofstream(hold_file_).put('\n');
    std::ofstream(answered_file_, std::ios::trunc).flush();
    TChildProcess::TOptions quiet;
    quiet.quiet = true;
    if (run_program({kPython, "-c", kHoldAnswers, bus_address_, hold_file_, answered_file_},
                    quiet) != 0) {
        throw std::runtime_error("the notification daemon stand-in could not be made to wait");
    }
}

// The waiting Notify looks for the file every 20 ms, so its answer comes a moment after this
// returns. That Notify stays in place: later calls find no file, are answered without waiting and
// are still counted.
void TNotificationDaemon::release_answers() const {
    std::remove(hold_file_.c_str());
}

// The daemon writes the line before it returns from Notify, so an answer counted here may not have
// reached the caller yet.
size_t TNotificationDaemon::answers_since_hold() const {
    const std::string answered = read_file(answered_file_);
    return static_cast<size_t>(std::count(answered.begin(), answered.end(), '\n'));
}

}  // namespace tvl::test
