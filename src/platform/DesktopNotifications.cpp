// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifications.h"

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "Ansi.h"

#ifdef __linux__
#include <sys/stat.h>

#include "DBusCall.h"
#include "NoticeIcon.h"
#endif

namespace tvl {

#ifdef __linux__
namespace {

using dbus_call::TBus;
using dbus_call::TClockType;
using dbus_call::TMessage;

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Tarvelo";
constexpr const char* kAppIcon = "io.github.tarvelo.Tarvelo";

// Asks the bus daemon itself, which answers from its own table of names, so the question starts no
// notification daemon. False stands for no owner, but also for a request that could not be built
// or a reply that cannot be read.
bool name_has_owner(TBus& bus, const char* name) {
    TMessage request(dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner"));
    if (!request ||
        !dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
        return false;
    }
    const TMessage reply = bus.call(request);
    // libdbus writes a dbus_bool_t through this pointer, which is wider than a C++ bool.
    dbus_bool_t owned = FALSE;
    return reply &&
           dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned,
                                 DBUS_TYPE_INVALID) &&
           owned;
}

// The hint "image-data" (iiibiiay: width, height, rowstride, has_alpha, bits_per_sample,
// channels, the bytes) with the icon's own pixels.
bool append_image_hint(DBusMessageIter& hints) {
    // libdbus takes the address of each value to append, so even constants need a variable of the
    // exact D-Bus type.
    const char* key = "image-data";
    const dbus_int32_t size = kNoticeIconSize;
    const dbus_int32_t rowstride = kNoticeIconRowstride;
    const dbus_bool_t has_alpha = TRUE;
    // With the 4 channels this gives 8 * 4 = 32 bits, that is 4 bytes a pixel; the pixel table and
    // the rowstride must keep to it.
    const dbus_int32_t bits_per_sample = 8;
    const dbus_int32_t channels = 4;
    const unsigned char* pixels = kNoticeIconRgba;
    DBusMessageIter entry;
    DBusMessageIter variant;
    DBusMessageIter image;
    DBusMessageIter bytes;
    // Containers open from the outside in (entry, variant, struct, byte array) and must close in
    // the reverse order. The && chain stops at the first step that fails, with containers still
    // open; the message is then of no use, and notify_request gives it up.
    return dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "(iiibiiay)", &variant) &&
           dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &image) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_INT32, &size) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_INT32, &size) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_INT32, &rowstride) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_BOOLEAN, &has_alpha) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_INT32, &bits_per_sample) &&
           dbus_message_iter_append_basic(&image, DBUS_TYPE_INT32, &channels) &&
           dbus_message_iter_open_container(&image, DBUS_TYPE_ARRAY, "y", &bytes) &&
           dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &pixels,
                                                static_cast<int>(sizeof kNoticeIconRgba)) &&
           dbus_message_iter_close_container(&image, &bytes) &&
           dbus_message_iter_close_container(&variant, &image) &&
           dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(&hints, &entry);
}

// Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout). The
// icon goes both by its theme name and as pixels: a daemon that finds no icon by the name (dunst
// without the theme's file, a portable copy) shows the pixels.
TMessage notify_request(const std::string& summary, const std::string& body) {
    TMessage request(
        dbus_message_new_method_call(kService, kPath, "org.freedesktop.Notifications", "Notify"));
    if (!request) {
        return request;
    }
    // Owned already; a daemon that went in the meantime is not worth starting.
    dbus_message_set_auto_start(request.get(), FALSE);
    // libdbus copies a string into the message as it is appended, so these pointers need to hold
    // only until then. The text must be UTF-8, which notify sees to.
    const char* app_name = kAppName;
    const dbus_uint32_t replaces_id = 0;
    const char* app_icon = kAppIcon;
    const char* summary_text = summary.c_str();
    const char* body_text = body.c_str();
    const dbus_int32_t expire_timeout = -1;
    DBusMessageIter arguments;
    DBusMessageIter actions;
    DBusMessageIter hints;
    dbus_message_iter_init_append(request.get(), &arguments);
    // The appends must follow the order and types of Notify's signature, susssasa{sv}i. Actions
    // are opened and closed at once because an empty array still has to be there.
    const bool built =
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &app_name) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &replaces_id) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &app_icon) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &summary_text) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &body_text) &&
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "s", &actions) &&
        dbus_message_iter_close_container(&arguments, &actions) &&
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &hints) &&
        append_image_hint(hints) && dbus_message_iter_close_container(&arguments, &hints) &&
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_INT32, &expire_timeout);
    // A message that failed halfway is dropped and an empty one returned in its place.
    return built ? std::move(request) : TMessage();
}

// Runs on the sending thread. One deadline covers connecting, the greeting, the lookup and the
// Notify call together, so a slow step leaves less time for the next. The greeting has to come
// first: a bus accepts no other message from a connection before Hello.
TNotifyResult send_notice(const std::string& address, const std::string& summary,
                          const std::string& body, TClockType::time_point deadline) {
    TBus bus(address, deadline);
    if (!bus.connected() || !bus.hello()) {
        return TNotifyResult::failed;
    }
    if (!name_has_owner(bus, kService)) {
        return TNotifyResult::no_owner;
    }
    return bus.call(notify_request(summary, body)) ? TNotifyResult::sent : TNotifyResult::failed;
}

}  // namespace

// One notice on its way: the sending thread fills in the result, the caller waits for it until
// the deadline and no longer.
struct TDesktopNotifications::TCall : dbus_call::TPendingAnswer<TNotifyResult> {
    TCall() : TPendingAnswer(TNotifyResult::failed) {}
};

TDesktopNotifications::TDesktopNotifications(std::string bus_address,
                                             std::chrono::milliseconds timeout)
    : bus_address_(std::move(bus_address)), timeout_(timeout) {
    // The sending threads use libdbus, so its locking is set up before the first of them can
    // start. Calling this again for a further object does no harm.
    dbus_threads_init_default();
}

// Does not wait for a call that still hangs: its thread shares ownership of the TCall and can
// finish without this object.
TDesktopNotifications::~TDesktopNotifications() = default;

std::string session_bus_address() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return address;
    }
    // Where systemd's user instance puts the bus when it does not say so in the environment.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    const std::string socket = std::string(runtime) + "/bus";
    struct stat info {};
    // Without this check a runtime folder with no bus in it would still yield an address, and
    // notify would report failed instead of no_bus.
    if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return {};
    }
    // With XDG_RUNTIME_DIR at /run/user/1000 this gives unix:path=/run/user/1000/bus.
    return "unix:path=" + socket;
}

// Hands the bus work to a detached thread and waits for its answer. pending_ is used without a
// lock, so calls on one object must not overlap.
TNotifyResult TDesktopNotifications::notify(const std::string& summary, const std::string& body) {
    const std::string address = bus_address_.empty() ? session_bus_address() : bus_address_;
    if (address.empty()) {
        return TNotifyResult::no_bus;
    }
    if (pending_ != nullptr && !pending_->is_done()) {
        return TNotifyResult::failed;  // the bus still holds the last one
    }
    pending_.reset();
    // Fixed before the thread starts, so its start and the conversion of the texts count against
    // the timeout too.
    const auto deadline = TClockType::now() + timeout_;
    auto call = std::make_shared<TCall>();
    try {
        // The thread owns copies of all it uses: a connect() that hangs ends only when the bus
        // accepts or goes away, perhaps after this object.
        std::thread([call, address, summary = utf8_from_ansi(summary), body = utf8_from_ansi(body),
                     deadline] {
            call->answer(send_notice(address, summary, body, deadline));
        }).detach();
    } catch (const std::system_error&) {
        return TNotifyResult::failed;
    }
    if (call->wait_until(deadline)) {
        return call->value();
    }
    // Kept so that the next notify can tell whether this thread is still busy; until it is done,
    // notices fail at once and no further threads pile up.
    pending_ = std::move(call);
    return TNotifyResult::failed;
}

#else

struct TDesktopNotifications::TCall {};

TDesktopNotifications::TDesktopNotifications(std::string bus_address,
                                             std::chrono::milliseconds timeout)
    : bus_address_(std::move(bus_address)), timeout_(timeout) {}

TDesktopNotifications::~TDesktopNotifications() = default;

std::string session_bus_address() {
    return {};
}

TNotifyResult TDesktopNotifications::notify(const std::string&, const std::string&) {
    return TNotifyResult::no_bus;
}

#endif

}  // namespace tvl
