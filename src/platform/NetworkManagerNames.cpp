// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkManagerNames.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "DBusCall.h"

namespace tvl {
namespace {

using dbus_call::TBus;
using dbus_call::TClockType;
using dbus_call::TMessage;

constexpr const char* kService = "org.freedesktop.NetworkManager";
constexpr const char* kManagerPath = "/org/freedesktop/NetworkManager";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kSystemBusDefault = "unix:path=/var/run/dbus/system_bus_socket";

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
    if (!bus.hello()) {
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

// One question on its way: the asking thread fills in the name, the tick waits for it until the
// deadline and no longer.
struct TNetworkManagerNames::TQuestion : dbus_call::TPendingAnswer<std::string> {};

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
        return std::move(question->value());
    }
    // Too late for this link, which keeps its interface name; the question may still end.
    pending_ = std::move(question);
    return {};
}

}  // namespace tvl
