/*
 * Compares counters in the app state with the values last seen, passes what is new to the planner
 * and hands the resulting notices to the desktop. Notices are collected under account_mutex but
 * shown after it is released, so the polling threads do not wait for the desktop. Turning the
 * setting off stops delivery, not planning: notices that fall due meanwhile are dropped.
 */
#include "ui/desktop_notices.h"

#include <imgui.h>

#include <chrono>
#include <vector>

#include "ui/app_state.h"
#include "ui/widgets.h"

namespace {

void show(DesktopNotices& notices, const Notice& notice) {
  if (notices.on && notices.desktop.show) notices.desktop.show(notice);
}

}  // namespace

void update_desktop_notices(AppState& app, const MiningSnapshot& snap) {
  DesktopNotices& notices = app.notices;
  // Another wallet opened: its history starts unseen.
  if (notices.address != app.wallet_address) {
    // The seen counters are kept, so the new planner gets its first history with the next
    // successful poll.
    notices.planner = NotificationPlanner{};
    notices.address = app.wallet_address;
  }
  std::vector<Notice> due;
  {
    std::lock_guard lock(app.account_mutex);
    if (app.history_polls != notices.history_polls_seen) {
      notices.history_polls_seen = app.history_polls;
      due = notices.planner.history_polled(app.tx_records, app.token);
    }
    // Several refusals between two frames, say a count going from 3 to 5, give one notice with the
    // latest reason.
    if (app.transfers_refused != notices.refusals_seen) {
      notices.refusals_seen = app.transfers_refused;
      due.push_back(notices.planner.transfer_refused(app.last_refusal));
    }
  }
  notices.planner.blocks_found(snap.blocks_found);
  const double now =
      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (auto blocks = notices.planner.block_notice_due(now)) due.push_back(*blocks);
  for (const Notice& notice : due) show(notices, notice);
}

void draw_notices_setting(AppState& app) {
  DesktopNotices& notices = app.notices;
  // The checkbox has already changed notices.on when it returns true, so save receives the new
  // choice.
  if (ImGui::Checkbox("Desktop notifications", &notices.on) && notices.desktop.save) {
    notices.save_error =
        notices.desktop.save(notices.on) ? "" : "the choice could not be saved for the next start";
  }
  if (ImGui::IsItemHovered())
    ImGui::SetTooltip("Transfers received, your transfers confirmed or refused, blocks found");
  if (!notices.save_error.empty()) {
    ImGui::SameLine();
    coloured_text(kWarningColour, notices.save_error);
  }
}
