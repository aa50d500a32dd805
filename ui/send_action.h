#pragma once
// What the "Send" button of the mining panel does.
#include "ui/app_state.h"

// Reads the Amount box (as std::stod reads it; an amount that is not a finite number above zero
// is refused), turns a To text naming a local wallet into that wallet's address, and starts the
// transfer task at first_node unless one runs. A bad amount or an unusable local wallet file sets
// send_status to "invalid amount: " and the reason; nothing is sent then.
void send_clicked(AppState& app);
