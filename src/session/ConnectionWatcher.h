// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SessionControl.h"
#include "platform/MessageBox.h"
#include "platform/RasApi.h"

namespace tvl {

// The clock tick: once a second it asks for the active dial-up connections, turns a
// connection coming up into a session start and one going down into a stop, and advances a
// running session. The main window's 990 ms timer calls Timer1Timer.
class TConnectionWatcher {
public:
    TConnectionWatcher(TSessionControl& session, TRasApi& ras, TMessageBox& message_box);

    // One tick. An error ends the tick where it happens and goes to the default error report;
    // the tick itself returns normally, so the timer goes on.
    void Timer1Timer();

    // Whether the last successful poll saw a connection. Only the tick changes it.
    bool connected() const { return connected_; }

private:
    void tick();

    TSessionControl& session_;
    TRasApi& ras_;
    TMessageBox& message_box_;
    bool connected_ = false;
    // The last answer, which stands while the enumeration tells of no change since.
    TRasPoll poll_;
    bool polled_ = false;
};

}  // namespace tvl
