// The "Mining" window across the top of the dashboard.
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "net/printable_text.h"
#include "net/trust_roots.h"
#include "ui/dashboard_ui.h"
#include "ui/gui_secrets.h"
#include "ui/mining_action.h"
#include "ui/node_settings.h"
#include "ui/panel_text.h"
#include "ui/send_action.h"
#include "ui/widgets.h"

namespace {

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

void wallet_column(AppState& app, bool running) {
  label_value("Wallet:", app.wallet_name);
  label("Address:");
  wrapped_text(app.wallet_address);
  label("Dir:");
  ImGui::SameLine();
  ImGui::TextDisabled("%s", app.wallet_dir.c_str());
  // Test networks only: say plainly that more than the built-in roots are trusted.
  if (const auto extra = trust_roots::extra_roots_in_effect())
    coloured_text(kWarningColour, "Extra trust roots in effect: " + *extra);

  {
    std::lock_guard lock(app.account_mutex);
    if (!app.balance_error.empty()) {
      coloured_text(kWarningColour, "balance: " + printable_text(app.balance_error));
    } else {
      label_value("Balance:", format("%.4f %s", app.balance, printable_text(app.token).c_str()));
      label_value("Spendable:", format("%.4f", app.spendable_balance));
      ImGui::SameLine();
      label_value("  Blocks mined:", format("%d", app.blocks_mined));
    }
  }
  ImGui::Separator();

  ImGui::BeginDisabled(running);
  label("Mining mode:");
  if (ImGui::RadioButton("Solo (node peers)", &app.mining_mode, 0))
    set_text_box(app.nodes_input, join_node_list(app.node_defaults.nodes));
  ImGui::SameLine();
  if (ImGui::RadioButton("Pool", &app.mining_mode, 1))
    set_text_box(app.nodes_input, app.node_defaults.pool);

  label("Nodes (comma-separated):");
  ImGui::SetNextItemWidth(-1);
  ImGui::InputText("##nodes", app.nodes_input, sizeof app.nodes_input);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", app.nodes_input);

  label("CPU threads to mine with:");
  ImGui::SetNextItemWidth(-1);
  ImGui::InputInt("##threads", &app.mining_threads, 1, 100);
  app.mining_threads = std::clamp(app.mining_threads, 1, max_mining_threads());
  ImGui::EndDisabled();

  if (running) {
    if (ImGui::Button("Stop Mining", ImVec2(-1, 32))) app.engine.stop();
  } else if (ImGui::Button("Start Mining", ImVec2(-1, 32))) {
    start_mining_clicked(app);
  }
  if (!running && !app.mining_start_error.empty())
    coloured_text(kErrorColour, printable_text(app.mining_start_error));
  draw_idle_mining(app, running);
  ImGui::Separator();

  if (!app.show_private_key) {
    if (ImGui::Button("Reveal private key")) {
      wipe_string(app.private_key_hex);
      app.private_key_hex = private_key_hex_of(app.wallet);
      app.show_private_key = true;
    }
  } else {
    coloured_text(kWarningColour, "Never share this with anyone.");
    ImGui::SetNextItemWidth(-1);
    // The box edits a copy-free view of the key text; read-only, so it is never changed.
    ImGui::InputText("##privkey", app.private_key_hex.data(), app.private_key_hex.size() + 1,
                     ImGuiInputTextFlags_ReadOnly | kSecretBoxFlags);
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(app.private_key_hex.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Hide")) {
      app.show_private_key = false;
      wipe_string(app.private_key_hex);
      // A click into the box gave the GUI library its own copy of the key.
      wipe_gui_text_state();
    }
  }
}

void stats_column(const MiningSnapshot& snap) {
  // Node texts (errors a node caused, peers it named, its hit names) are filtered here as on the
  // terminal.
  label_value("Status:", printable_text(snap.status));
  label("Node:");
  wrapped_text(printable_text(snap.node));
  label_value("Hashrate:", format("%.0f H/s", snap.hashrate));
  label_value("Attempts:", format("%llu", static_cast<unsigned long long>(snap.attempts)));
  label_value("Accepted shares:",
              format("%llu", static_cast<unsigned long long>(snap.accepted_shares)));
  ImGui::SameLine();
  label_value("  Blocks:", format("%llu", static_cast<unsigned long long>(snap.blocks_found)));
  label_value("Elapsed:", format("%.0fs", snap.elapsed_seconds));
  if (!snap.last_event.empty()) {
    label("Last event:");
    wrapped_text(printable_text(snap.last_event));
  }
  if (snap.has_work && snap.hashrate > 0) {
    const std::string overlay = effort_overlay_text(snap.effort);
    ImGui::ProgressBar(static_cast<float>(effort_fraction(snap.effort)), ImVec2(-1, 0),
                       overlay.c_str());
  }
  ImGui::Separator();
  label("Current candidate hit:");
  if (snap.has_work) {
    ImGui::Text("  block #%lld  %s", static_cast<long long>(snap.block_index),
                snap.pool_mode ? "(pool)" : "(solo)");
    label_value("  source:", printable_text(snap.hit.source_name));
    label_value("  freq:", format("%.6f MHz", snap.hit.freq_mhz));
    label_value("  drift:", format("%.4f Hz/s", snap.hit.drift_rate));
    ImGui::SameLine();
    label_value("  snr:", format("%.2f", snap.hit.snr));
    label_value("  verification score:", format("%.4f", snap.verification_score));
  } else {
    ImGui::TextDisabled("  (no work yet)");
  }
}

void history_column(AppState& app) {
  label("Transaction history");
  std::lock_guard lock(app.account_mutex);
  if (app.tx_history.empty()) ImGui::TextDisabled("no transactions yet.");
  for (const AppState::TxHistoryEntry& row : app.tx_history) {
    ImGui::TextDisabled("%s", history_time_text(row.timestamp).c_str());
    ImGui::SameLine();
    coloured_text(row.amount >= 0 ? kCreditColour : kDebitColour, history_amount_text(row.amount));
    wrapped_text(printable_text(row.detail.empty() ? "  " + row.label
                                                   : "  " + row.label + " " + row.detail));
  }
}

void draw_qr_code(AppState& app) {
  if (app.receive_qr_text != app.wallet_address) {
    app.receive_qr = make_qr_code(app.wallet_address);
    app.receive_qr_text = app.wallet_address;
  }
  const QrCode& code = app.receive_qr;
  if (code.size == 0) return;
  // Dark modules on a white field with the four-module quiet zone scanners need.
  const float module = 3.0f;
  const float side = (code.size + 8) * module;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(origin, ImVec2(origin.x + side, origin.y + side), IM_COL32_WHITE);
  for (int y = 0; y < code.size; ++y)
    for (int x = 0; x < code.size; ++x)
      if (code.is_dark(x, y)) {
        const ImVec2 a(origin.x + (x + 4) * module, origin.y + (y + 4) * module);
        draw->AddRectFilled(a, ImVec2(a.x + module, a.y + module), IM_COL32_BLACK);
      }
  ImGui::Dummy(ImVec2(side, side));
}

void send_column(AppState& app) {
  label("Send KRDN");
  ImGui::InputText("To", app.send_to_input, sizeof app.send_to_input);
  ImGui::InputText("Amount", app.send_amount_input, sizeof app.send_amount_input);
  ImGui::BeginDisabled(app.send_busy.load());
  if (ImGui::Button("Send")) send_clicked(app);
  ImGui::EndDisabled();
  {
    std::lock_guard lock(app.account_mutex);
    if (!app.send_status.empty()) wrapped_text(printable_text(app.send_status));
  }
  ImGui::Separator();

  if (!app.show_receive) {
    if (ImGui::Button("Receive KRDN")) app.show_receive = true;
  } else {
    label("Receive KRDN");
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##receive_addr", app.wallet_address.data(), app.wallet_address.size() + 1,
                     ImGuiInputTextFlags_ReadOnly);
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(app.wallet_address.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Hide")) app.show_receive = false;
    draw_qr_code(app);
  }
  ImGui::Separator();
  draw_screensaver_section(app);
}

}  // namespace

void draw_mining_panel(AppState& app) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(display.x, 0.42f * display.y), ImGuiCond_Always);
  ImGui::Begin("Mining", nullptr, kFixedWindowFlags);

  const bool running = app.engine.running.load();
  const MiningSnapshot snap = app.engine.snapshot();

  draw_logo(18);
  ImGui::SameLine();
  ImGui::TextDisabled("Lumora KORDAN");
  ImGui::Separator();

  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild("col_wallet", ImVec2(0.32f * avail - 8, 0), true);
  wallet_column(app, running);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("col_stats", ImVec2(0.25f * avail - 8, 0), true);
  stats_column(snap);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("col_history", ImVec2(0.15f * avail - 8, 0), true);
  history_column(app);
  ImGui::EndChild();
  ImGui::SameLine();
  ImGui::BeginChild("col_send", ImVec2(0.28f * avail - 8, 0), true);
  send_column(app);
  ImGui::EndChild();

  ImGui::End();
}
