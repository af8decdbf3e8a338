// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few pieces of libdbus that the questions to the system's services share (Linux only).

#include <dbus/dbus.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace tvl::dbus_call {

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
class TBus final {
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
    // out; timed_out, when given, tells the last apart. libdbus's own blocking call is no use
    // here: before it waits for the reply with a timeout it waits for the request to be
    // written, without one, and a bus that never finishes the handshake keeps it waiting forever.
    TMessage call(const TMessage& request, bool* timed_out = nullptr) {
        if (timed_out != nullptr) {
            *timed_out = false;
        }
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
                if (timed_out != nullptr) {
                    *timed_out = left.count() <= 0;
                }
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

    // Sent by hand rather than through dbus_bus_register, which would wait far longer than
    // the timeout for a bus that does not answer.
    bool hello() {
        return bool(call(TMessage(dbus_message_new_method_call(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello"))));
    }

private:
    DBusConnection* connection_ = nullptr;
    TClockType::time_point deadline_;
};

// An answer that a thread of its own fills in: the caller waits for it until a deadline and no
// longer, and a question still hanging can be seen as such.
template <typename T>
class TPendingAnswer {
public:
    explicit TPendingAnswer(T unanswered = {}) : value_(std::move(unanswered)) {}

    void answer(T value) {
        {
            const std::lock_guard lock(mutex_);
            value_ = std::move(value);
            done_ = true;
        }
        answered_.notify_all();
    }
    bool wait_until(TClockType::time_point deadline) {
        std::unique_lock lock(mutex_);
        return answered_.wait_until(lock, deadline, [this] { return done_; });
    }
    bool is_done() {
        const std::lock_guard lock(mutex_);
        return done_;
    }
    // Once wait_until gave true.
    T& value() { return value_; }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    bool done_ = false;
    T value_;
};

}  // namespace tvl::dbus_call
