// The "Mining" window across the top of the dashboard.
#include <imgui.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "net/printable_text.h"
#include "net/trust_roots.h"
#include "ui/dashboard_ui.h"
#include "ui/desktop_notices.h"
#include "ui/mining_action.h"
#include "ui/node_settings.h"
#include "ui/panel_text.h"
#include "ui/send_action.h"
#include "ui/wallet_dialogs.h"
#include "ui/widgets.h"

namespace {

// Tall enough to find at a glance, low enough to leave the wallet column room for its buttons.
constexpr float kStartButtonHeight = 24;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, args...);
  return text;
}

// The balance lines, or the poll's error, in a box of fixed height: whatever they say, the
// controls below them stay where they are. A long error wraps and scrolls within the box.
void account_summary(AppState& app) {
  const float height = 2 * ImGui::GetTextLineHeightWithSpacing();
  ImGui::BeginChild("account_summary", ImVec2(0, height), false);
  {
    std::lock_guard lock(app.account_mutex);
    if (!app.balance_error.empty()) {
      wrapped_coloured_text(kWarningColour, "balance: " + printable_text(app.balance_error));
    } else {
      label_value("Balance:", format("%.4f %s", app.balance, printable_text(app.token).c_str()));
      label_value("Spendable:", format("%.4f", app.spendable_balance));
      ImGui::SameLine();
      label_value("  Blocks mined:", format("%d", app.blocks_mined));
    }
  }
  ImGui::EndChild();
}

// A label, then a full-width box on the same line.
void label_before_box(std::string_view text) {
  label(text);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
}

// Continues the line when a text `width` pixels wide still fits on it, else starts a new one.
void same_line_if_room(float width) {
  ImGui::SameLine();
  if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
}

// Every line of this column shows at the default window size with every option on (the idle
// line, a password message, the backup reminder): the wallet's folder is the name's tooltip,
// the thread count shares the Start/Stop line.
void wallet_column(AppState& app, bool running) {
  label_value("Wallet:", app.wallet_name);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("in %s", app.wallet_dir.c_str());
  label("Address:");
  ImGui::SameLine();
  wrapped_text(app.wallet_address);
  account_summary(app);
  ImGui::Separator();

  // One line per setting, so that Start/Stop is in view at the default window size.
  ImGui::BeginDisabled(running);
  label("Mining mode:");
  ImGui::SameLine();
  if (ImGui::RadioButton("Solo (node peers)", &app.mining_mode, 0))
    set_text_box(app.nodes_input, join_node_list(app.node_defaults.nodes));
  ImGui::SameLine();
  if (ImGui::RadioButton("Pool", &app.mining_mode, 1))
    set_text_box(app.nodes_input, app.node_defaults.pool);
  draw_proxy_setting(app);

  label_before_box("Nodes (comma-separated):");
  ImGui::InputText("##nodes", app.nodes_input, sizeof app.nodes_input);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", app.nodes_input);

  label("CPU threads:");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(100);
  ImGui::InputInt("##threads", &app.mining_threads, 1, 100);
  app.mining_threads = std::clamp(app.mining_threads, 1, max_mining_threads());
  ImGui::EndDisabled();

  ImGui::SameLine();
  if (running || mining_held(app)) {
    if (ImGui::Button("Stop Mining", ImVec2(-1, kStartButtonHeight))) stop_mining(app);
  } else if (ImGui::Button("Start Mining", ImVec2(-1, kStartButtonHeight))) {
    start_mining_clicked(app);
  }
  if (!running && !app.mining_start_error.empty())
    wrapped_coloured_text(kErrorColour, printable_text(app.mining_start_error));
  draw_battery_pause(app);
  draw_idle_mining(app, running || mining_held(app));
  ImGui::Separator();

  // The two secrets share a line and the password change has the next, with its message and the
  // backup reminder beside it as far as they fit.
  draw_private_key_section(app);
  ImGui::SameLine();
  draw_recovery_phrase_section(app);
  draw_change_password(app);
  if (app.backup_pending) {
    const char* reminder = "No backup: write down the phrase";
    same_line_if_room(ImGui::CalcTextSize(reminder).x);
    coloured_text(kWarningColour, reminder);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip(
          "This wallet's recovery phrase was never checked. \"Show recovery phrase\" shows it and "
          "asks for three of its words.");
  }
}

void stats_column(const MiningSnapshot& snap) {
  // Node texts (errors a node caused, peers it named, its hit names) are filtered here as on the
  // terminal.
  label("Status:");
  ImGui::SameLine();
  // The reason is printable and short already (MiningEngine::set_status).
  wrapped_text(printable_text(snap.status) +
               (snap.status_reason.empty() ? "" : " (" + snap.status_reason + ")"));
  label("Node:");
  ImGui::SameLine();
  wrapped_text(printable_text(snap.node));
  label_value("Hashrate:", format("%.0f H/s", snap.hashrate));
  using Count = unsigned long long;
  // Two figures to a line where they fit, so that the panel holds a running miner's whole state
  // in the default window without a scroll bar.
  label_value("Attempts:", format("%llu", static_cast<Count>(snap.attempts)));
  ImGui::SameLine();
  label_value("  Elapsed:", format("%.0fs", snap.elapsed_seconds));
  // What was found and what of it counted: found = accepted + stale + the rest (tooltip).
  label_value("Solutions found:", format("%llu", static_cast<Count>(snap.solutions_found)));
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip(
        "accepted %llu, rejected %llu, stale %llu, dropped %llu, failed %llu, waiting %llu, "
        "in flight %llu",
        static_cast<Count>(snap.accepted_shares), static_cast<Count>(snap.rejected_shares),
        static_cast<Count>(snap.solutions_stale), static_cast<Count>(snap.solutions_dropped),
        static_cast<Count>(snap.submit_failures), static_cast<Count>(snap.submissions_queued),
        static_cast<Count>(snap.submissions_in_flight));
  ImGui::SameLine();
  label_value("  Stale:", format("%llu", static_cast<Count>(snap.solutions_stale)));
  label_value("Accepted shares:", format("%llu", static_cast<Count>(snap.accepted_shares)));
  ImGui::SameLine();
  label_value("  Blocks:", format("%llu", static_cast<Count>(snap.blocks_found)));
  if (!snap.last_event.empty()) {
    label("Last event:");
    ImGui::SameLine();
    wrapped_text(printable_text(snap.last_event));
  }
  if (snap.has_work && snap.hashrate > 0) {
    const std::string overlay = effort_overlay_text(snap.effort);
    ImGui::ProgressBar(static_cast<float>(effort_fraction(snap.effort)), ImVec2(-1, 0),
                       overlay.c_str());
  }
  ImGui::Separator();
  label(candidate_hit_heading(snap.running, snap.has_work));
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
  draw_history_export(app);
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

constexpr float kQrModule = 3.0f;  // pixels per module

// The receive QR code of the wallet's address, made when first needed.
const QrCode& receive_qr(AppState& app) {
  if (app.receive_qr_text != app.wallet_address) {
    app.receive_qr = make_qr_code(app.wallet_address);
    app.receive_qr_text = app.wallet_address;
  }
  return app.receive_qr;
}

// The QR code's side with its four-module quiet zone, in pixels; 0 when there is no code.
float receive_qr_side(AppState& app) {
  const QrCode& code = receive_qr(app);
  return code.size == 0 ? 0.0f : static_cast<float>(code.size + 8) * kQrModule;
}

void draw_qr_code(AppState& app) {
  const QrCode& code = receive_qr(app);
  if (code.size == 0) return;
  // Dark modules on a white field with the four-module quiet zone scanners need.
  const float module = kQrModule;
  const float side = receive_qr_side(app);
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

// "Receive KRDN": a popup, so that the address and its QR code never push the screensaver section
// away. The code sits beside the address, which keeps the popup low enough to open under the
// button, right-aligned to the column, without reaching the title of the spectrum window below.
void receive_button(AppState& app) {
  if (ImGui::Button("Receive KRDN")) ImGui::OpenPopup("receive_popup");
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth();
  const float below = ImGui::GetItemRectMax().y + 2;
  const float height = receive_qr_side(app) + 2 * ImGui::GetStyle().WindowPadding.y;
  if (below + height <= 0.42f * ImGui::GetIO().DisplaySize.y - 2)
    ImGui::SetNextWindowPos(ImVec2(right, below), ImGuiCond_Always, ImVec2(1, 0));
  else
    ImGui::SetNextWindowPos(ImVec2(right, ImGui::GetItemRectMin().y - 2), ImGuiCond_Always,
                            ImVec2(1, 1));
  if (ImGui::BeginPopup("receive_popup")) {
    draw_qr_code(app);
    ImGui::SameLine();
    ImGui::BeginGroup();
    label("Receive KRDN");
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(app.wallet_address.c_str()).x + 16);
    ImGui::InputText("##receive_addr", app.wallet_address.data(), app.wallet_address.size() + 1,
                     ImGuiInputTextFlags_ReadOnly);
    if (ImGui::Button("Copy")) ImGui::SetClipboardText(app.wallet_address.c_str());
    ImGui::SameLine();
    if (ImGui::Button("Close")) ImGui::CloseCurrentPopup();
    ImGui::EndGroup();
    ImGui::EndPopup();
  }
}

void send_column(AppState& app, const MiningSnapshot& snap) {
  label("Send KRDN");
  ImGui::InputText("To", app.send_to_input, sizeof app.send_to_input);
  ImGui::InputText("Amount", app.send_amount_input, sizeof app.send_amount_input);
  ImGui::BeginDisabled(app.send_busy.load());
  if (ImGui::Button("Send")) send_clicked(app);
  ImGui::EndDisabled();
  ImGui::SameLine();
  draw_address_book(app);
  // On the Send line: the line it had is the send status's, so that a status leaves the chart
  // below its room.
  ImGui::SameLine();
  receive_button(app);
  draw_send_review(app);
  {
    std::lock_guard lock(app.account_mutex);
    if (!app.send_status.empty()) wrapped_text(printable_text(app.send_status));
  }
  ImGui::Separator();
  draw_screensaver_section(app);
  ImGui::Separator();
  draw_hash_rate_chart(app, snap);
  draw_notices_setting(app);
}

}  // namespace

void draw_mining_panel(AppState& app) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
  ImGui::SetNextWindowSize(ImVec2(display.x, 0.42f * display.y), ImGuiCond_Always);
  ImGui::Begin("Mining", nullptr, kFixedWindowFlags);

  const bool running = app.engine.running.load();
  const MiningSnapshot snap = app.engine.snapshot();
  update_desktop_notices(app, snap);

  draw_logo(18);
  ImGui::SameLine();
  ImGui::TextDisabled("Lumora KORDAN");
  // Test networks only: say plainly that more than the built-in roots are trusted. The title
  // line has the room, and the columns below keep theirs.
  if (const auto extra = trust_roots::extra_roots_in_effect()) {
    ImGui::SameLine();
    coloured_text(kWarningColour, "   Extra trust roots in effect: " + printable_text(*extra));
  }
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
  send_column(app, snap);
  ImGui::EndChild();

  ImGui::End();
}
