#pragma once
// The dashboard's GUI, drawn every frame from the AppState: the wallet screens until a wallet is
// open, then the "Mining" window over the top 42 % of the display and the "Dynamic Spectrum"
// window below it. Main thread, inside a GUI frame, with the OpenGL context current.
#include "ui/app_state.h"

// One frame of the whole dashboard; dt is the frame time in seconds (at most 0.25).
void draw_dashboard_ui(AppState& app, double dt);

// Screen 0: choose a local wallet and unlock it.
void draw_wallet_chooser(AppState& app);

// Screen 1: create a new wallet.
void draw_create_wallet(AppState& app);

// The error line under a wallet screen's buttons, when there is one.
void wallet_message_line(const AppState& app);

// After a create: the new wallet's 24 words, the check of three of them, or "Skip".
void draw_recovery_phrase_page(AppState& app);

// "Restore from phrase" / "Import key": a new wallet for a phrase or key typed back in.
void draw_restore_wallet(AppState& app);

// The "Mining" window: wallet and balance, settings and Start/Stop, the private key, the miner's
// statistics and candidate hit, history, send, receive and the screensaver installer.
void draw_mining_panel(AppState& app);

// The "Dynamic Spectrum" window: the falling-character feed and the 3D waterfall.
void draw_waterfall_panel(AppState& app, double dt);

// The hash-rate chart of the last 15 minutes and its figures, at the foot of the mining panel;
// feeds the chart with this frame's snapshot.
void draw_hash_rate_chart(AppState& app, const MiningSnapshot& snap);

// The screensaver section at the end of the mining panel.
void draw_screensaver_section(AppState& app);
