#pragma once
// What the "Start Mining" button of the mining panel does.
#include "ui/app_state.h"

// Most threads the thread box accepts: 4 × the hardware threads (4 × 1 when the system does not
// say). More only slow each other down, and a count the system cannot give would fail the start.
int max_mining_threads();

// Starts a mining run with the node box's nodes and the thread count held to 1 ..
// max_mining_threads() (the box is set to what is used). A start that fails leaves
// mining_start_error saying why, for the panel to show; a start that works clears it. On battery
// with "Pause on battery" on, the run is held instead and starts on mains power.
void start_mining_clicked(AppState& app);
