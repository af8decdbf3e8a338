// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkManagerNames.h"

#include <dbus/dbus.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

namespace tvl {
namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kSystemBusDefault = "unix:path=/var/run/dbus/system_bus_socket";

using TClockType = std::chrono::steady_clock;

struct TError {
    DBusError error;
    TError() { dbus_error_init(&error); }
    ~TError() { dbus_error_free(&error); }
    TError(const TError&) = delete;
    TError& operator=(const TError&) = delete;
};

class TMessage {
public:
    explicit TMessage(DBusMessage* message = nullptr) : message_(message) {}
    ~TMessage() {
        if (message_ != nullptr) {
            dbus_message_unref(message_);
        }
    }
    TMessage(TMessage&& other) noexcept : message_(other.message_) { other.message_ = nullptr; }
    TMessage(const TMessage&) = delete;
    TMessage& operator=(const TMessage&) = delete;
    DBusMessage* get() const { return message_; }
    explicit operator bool() const { return message_ != nullptr; }

private:
    DBusMessage* message_;
};

// A private connection that one question uses and closes; every call shares one deadline, so
// the whole question, connecting included, stays within the timeout.
class TBus {
public:
    TBus(const std::string& address, TClockType::time_point deadline) : deadline_(deadline) {
        TError error;
        connection_ = dbus_connection_open_private(address.c_str(), &error.error);
    }
    ~TBus() {
        if (connection_ != nullptr) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    TBus(const TBus&) = delete;
    TBus& operator=(const TBus&) = delete;

    bool connected() const { return connection_ != nullptr; }

    // The reply, or nothing when the call failed, was answered with an error or the time ran
    // out. libdbus's own blocking call is no use here: before it waits for the reply with a
    // timeout it waits for the request to be written, without one, and a bus that never
    // finishes the handshake keeps it waiting forever.
    TMessage call(const TMessage& request) {
        DBusPendingCall* pending = nullptr;
        if (request.get() == nullptr ||
            !dbus_connection_send_with_reply(connection_, request.get(), &pending,
                                             DBUS_TIMEOUT_INFINITE) ||
            pending == nullptr) {
            return TMessage();
        }
        while (!dbus_pending_call_get_completed(pending)) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - TClockType::now());
            if (left.count() <= 0 ||
                !dbus_connection_read_write_dispatch(connection_, static_cast<int>(left.count()))) {
                dbus_pending_call_cancel(pending);
                dbus_pending_call_unref(pending);
                return TMessage();
            }
        }
        TMessage reply(dbus_pending_call_steal_reply(pending));
        dbus_pending_call_unref(pending);
        if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
            return TMessage();
        }
        return reply;
    }

private:
    DBusConnection* connection_ = nullptr;
    TClockType::time_point deadline_;
};

// A call to NetworkManager that must not start it: a name lookup is no reason to launch a
// network service that the user does not run.
TMessage manager_call(const char* path, const char* interface, const char* method) {
    TMessage message(dbus_message_new_method_call(kService, path, interface, method));
    if (message) {
        dbus_message_set_auto_start(message.get(), FALSE);
    }
    return message;
}

TMessage property_request(const char* path, const char* interface, const char* property) {
    TMessage message = manager_call(path, kPropertiesInterface, "Get");
    if (message && !dbus_message_append_args(message.get(), DBUS_TYPE_STRING, &interface,
                                             DBUS_TYPE_STRING, &property, DBUS_TYPE_INVALID)) {
        return TMessage();
    }
    return message;
}

// The value of a property reply when it has the given type; empty otherwise.
std::string variant_text(const TMessage& reply, int type) {
    DBusMessageIter arguments;
    if (!reply || !dbus_message_iter_init(reply.get(), &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT) {
        return {};
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&arguments, &value);
    if (dbus_message_iter_get_arg_type(&value) != type) {
        return {};
    }
    const char* text = nullptr;
    dbus_message_iter_get_basic(&value, &text);
    return text != nullptr ? text : "";
}

std::string system_bus_address() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : kSystemBusDefault;
}

// The whole question on a connection of its own. Each step waits only until the deadline,
// except connecting: libdbus connects with a blocking connect() of its own and offers no way to
// hand it a socket connected by us, so that step is bounded by asking on a thread of its own.
std::string ask_network_manager(const std::string& address, const std::string& interface_name,
                                TClockType::time_point deadline) {
    TBus bus(address, deadline);
    if (!bus.connected()) {
        return {};
    }
    // Sent by hand rather than through dbus_bus_register, which would wait far longer than
    // the timeout for a bus that does not answer.
    if (!bus.call(TMessage(dbus_message_new_method_call(kBusService, "/org/freedesktop/DBus",
                                                        kBusService, "Hello")))) {
        return {};
    }

    TMessage device_request = manager_call(kManagerPath, kService, "GetDeviceByIpIface");
    const char* interface = interface_name.c_str();
    if (!device_request || !dbus_message_append_args(device_request.get(), DBUS_TYPE_STRING,
                                                     &interface, DBUS_TYPE_INVALID)) {
        return {};
    }
    const TMessage device_reply = bus.call(device_request);
    const char* device = nullptr;
    if (!device_reply || !dbus_message_get_args(device_reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH,
                                                &device, DBUS_TYPE_INVALID)) {
        return {};
    }

    const std::string active =
        variant_text(bus.call(property_request(device, "org.freedesktop.NetworkManager.Device",
                                               "ActiveConnection")),
                     DBUS_TYPE_OBJECT_PATH);
    if (active.empty() || active == "/") {
        return {};
    }
    return variant_text(
        bus.call(property_request(active.c_str(),
                                  "org.freedesktop.NetworkManager.Connection.Active", "Id")),
        DBUS_TYPE_STRING);
}

}  // namespace

// One question on its way: the asking thread fills in the answer, the tick waits for it until
// the deadline and no longer.
struct TNetworkManagerNames::TQuestion {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::string name;

    void answer(std::string text) {
        {
            const std::lock_guard lock(mutex);
            name = std::move(text);
            done = true;
        }
        answered.notify_all();
    }
    bool wait_until(TClockType::time_point deadline) {
        std::unique_lock lock(mutex);
        return answered.wait_until(lock, deadline, [this] { return done; });
    }
    bool is_done() {
        const std::lock_guard lock(mutex);
        return done;
    }
};

TNetworkManagerNames::TNetworkManagerNames(std::string bus_address,
                                           std::chrono::milliseconds timeout)
    : bus_address_(std::move(bus_address)), timeout_(timeout) {
    // Questions are asked on threads of their own, each on its own private connection.
    dbus_threads_init_default();
}

TNetworkManagerNames::~TNetworkManagerNames() = default;

bool TNetworkManagerNames::question_hanging() const {
    return pending_ != nullptr && !pending_->is_done();
}

std::string TNetworkManagerNames::connection_name(const std::string& interface_name) {
    // D-Bus strings are UTF-8; a link named otherwise is none NetworkManager could know.
    if (!dbus_validate_utf8(interface_name.c_str(), nullptr)) {
        return {};
    }
    // An earlier question still hangs on this bus: another would only hang beside it, and a
    // bus that stays stuck would gather a thread at every appearance of a link.
    if (question_hanging()) {
        return {};
    }
    pending_.reset();
    const auto deadline = TClockType::now() + timeout_;
    auto question = std::make_shared<TQuestion>();
    try {
        // The thread owns copies of all it uses, so it may outlive this object: a connect()
        // that hangs ends only when the bus accepts or goes away.
        std::thread([question, address = bus_address_.empty() ? system_bus_address() : bus_address_,
                     interface_name, deadline] {
            question->answer(ask_network_manager(address, interface_name, deadline));
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread to be had: the interface name will do
    }
    if (question->wait_until(deadline)) {
        return std::move(question->name);
    }
    // Too late for this link, which keeps its interface name; the question may still end.
    pending_ = std::move(question);
    return {};
}

}  // namespace tvl
