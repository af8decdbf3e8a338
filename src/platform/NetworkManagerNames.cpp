// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetworkManagerNames.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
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

// The value of a boolean property reply; nothing when it has another type.
std::optional<bool> variant_bool(const TMessage& reply) {
    DBusMessageIter arguments;
    if (!reply || !dbus_message_iter_init(reply.get(), &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_VARIANT) {
        return std::nullopt;
    }
    DBusMessageIter value;
    dbus_message_iter_recurse(&arguments, &value);
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) {
        return std::nullopt;
    }
    dbus_bool_t flag = FALSE;
    dbus_message_iter_get_basic(&value, &flag);
    return flag != FALSE;
}

// The whole question on a connection of its own. Each step waits only until the deadline,
// except connecting: libdbus connects with a blocking connect() of its own and offers no way to
// hand it a socket connected by us, so that step is bounded by asking on a thread of its own.
// reached_manager is set once the question is NetworkManager's to answer.
TConnectionName ask_network_manager(const std::string& address, const std::string& interface_name,
                                    TClockType::time_point deadline,
                                    std::atomic<bool>& reached_manager) {
    const TConnectionName none;
    const TConnectionName pending{true, {}};
    TBus bus(address, deadline);
    if (!bus.connected()) {
        return none;
    }
    if (!bus.hello()) {
        return none;
    }
    // From here a question without an answer waits on NetworkManager itself: with auto-start
    // off, the bus answers at once for a name that nobody owns.
    reached_manager = true;

    TMessage device_request = manager_call(kManagerPath, kService, "GetDeviceByIpIface");
    const char* interface = interface_name.c_str();
    if (!device_request || !dbus_message_append_args(device_request.get(), DBUS_TYPE_STRING,
                                                     &interface, DBUS_TYPE_INVALID)) {
        return none;
    }
    bool late = false;
    const TMessage device_reply = bus.call(device_request, &late);
    const char* device = nullptr;
    if (!device_reply || !dbus_message_get_args(device_reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH,
                                                &device, DBUS_TYPE_INVALID)) {
        return late ? pending : none;  // else no NetworkManager, or no device of its
    }

    // NetworkManager keeps a device for every interface, those it leaves alone included.
    const TMessage managed = bus.call(
        property_request(device, "org.freedesktop.NetworkManager.Device", "Managed"), &late);
    if (late) {
        return pending;
    }
    if (variant_bool(managed) == false) {
        return none;
    }
    const TMessage active_reply = bus.call(
        property_request(device, "org.freedesktop.NetworkManager.Device", "ActiveConnection"),
        &late);
    const std::string active = variant_text(active_reply, DBUS_TYPE_OBJECT_PATH);
    if (late || active == "/") {
        return pending;  // a connection on its way up has no active connection for a moment
    }
    if (active.empty()) {
        return none;
    }
    const TMessage id_reply = bus.call(
        property_request(active.c_str(), "org.freedesktop.NetworkManager.Connection.Active", "Id"),
        &late);
    if (late) {
        return pending;
    }
    return {false, variant_text(id_reply, DBUS_TYPE_STRING)};
}

}  // namespace

// One question on its way: the asking thread fills in the answer, the tick waits for it until
// its deadline and no longer, and a later poll may pick it up.
struct TNetworkManagerNames::TQuestion : dbus_call::TPendingAnswer<TConnectionName> {
    std::string interface_name;
    TClockType::time_point asked;
    std::atomic<bool> reached_manager{false};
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

TConnectionName TNetworkManagerNames::connection_name(const std::string& interface_name,
                                                      bool again) {
    // D-Bus strings are UTF-8; a link named otherwise is none NetworkManager could know.
    if (!dbus_validate_utf8(interface_name.c_str(), nullptr)) {
        return {};
    }
    // The question on its way is in one of three states: NetworkManager has it and is slow, so
    // every name waits for it; the bus has had as long as the first wait and not taken it, so
    // it hangs and no name is to be had; or it has only just been asked.
    const auto on_its_way = [this]() -> TConnectionName {
        if (pending_->reached_manager || TClockType::now() - pending_->asked < timeout_) {
            return {true, {}};
        }
        return {};
    };
    // An earlier question still hangs on this bus: another would only hang beside it, and a
    // bus that stays stuck would gather a thread at every appearance of a link.
    if (question_hanging()) {
        return on_its_way();
    }
    if (pending_ != nullptr) {
        // The answer that came while the link waited for it, unless it says to ask again. A
        // new appearance is asked afresh: its connection may be another.
        const std::shared_ptr<TQuestion> answered = std::move(pending_);
        if (again && answered->interface_name == interface_name && !answered->value().pending) {
            return answered->value();
        }
    }
    const auto asked = TClockType::now();
    auto question = std::make_shared<TQuestion>();
    question->interface_name = interface_name;
    question->asked = asked;
    try {
        // The thread owns copies of all it uses, so it may outlive this object: a connect()
        // that hangs ends only when the bus accepts or goes away.
        std::thread([question, address = bus_address_.empty() ? system_bus_address() : bus_address_,
                     interface_name,
                     deadline = asked + std::max<TClockType::duration>(timeout_, kQuestionLife)] {
            question->answer(
                ask_network_manager(address, interface_name, deadline, question->reached_manager));
        }).detach();
    } catch (const std::system_error&) {
        return {};  // no thread to be had: the interface name will do
    }
    if (question->wait_until(again ? asked : asked + timeout_)) {
        return std::move(question->value());
    }
    // Not in yet: the answer is picked up on a later poll, if the link still waits for it.
    pending_ = std::move(question);
    return on_its_way();
}

}  // namespace tvl
