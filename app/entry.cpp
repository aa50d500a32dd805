#include "app/entry.h"

#include "app/crash_diagnostics.h"
#include "app/dashboard_runner.h"
#include "app/idle_watch.h"
#include "app/launch_mode.h"
#include "platform/system.h"
#include "platform/window.h"
#include "app/screensaver_runner.h"

namespace {

constexpr std::string_view kAppCaption = "Lumora KORDAN";
constexpr std::string_view kSelfTestFailedText =
    "KordanX self-test FAILED -- refusing to run with a broken build.";

constexpr std::string_view kSettingsCaption = "Lumora KORDAN Screensaver Settings";
constexpr std::string_view kSettingsText =
    "Lumora KORDAN GUI Miner screensaver.\n\nShows an idle 3D waterfall (no mining while "
    "unattended -- run the GUI miner normally and leave it running if you want live mining "
    "stats, this screensaver is ambient-only).";

}  // namespace

int run_lumora_kordan(std::string_view command_line, SelfTest self_test) {
  const LaunchMode mode = parse_launch_mode(command_line);
  // A copy started to show a crash report does that and nothing else, first: no crash handlers
  // of its own (a crash while showing would start yet another copy) and no self-test (whose
  // crash may be the very one it reports: each copy would crash and start the next).
  if (mode.kind == LaunchModeKind::show_crash_report) return show_crash_report_from_input();

  install_crash_diagnostics();
  // The watch computes no hash; it runs all session long and should not carry the self-test's
  // 32 MiB. The screensaver it starts runs the test itself.
  if (mode.kind == LaunchModeKind::idle_watch) return run_idle_watch();

  if (self_test() == 0) {
    platform::show_message_box(kAppCaption, kSelfTestFailedText, platform::MessageIcon::error);
    return 1;
  }

  switch (mode.kind) {
    case LaunchModeKind::settings_box:
      // The screensaver has no options of its own; the idle time is set from the dashboard.
      platform::show_message_box(kSettingsCaption, kSettingsText,
                                 platform::MessageIcon::information);
      return 0;
    case LaunchModeKind::preview:
      if (mode.parent_window == 0 || !platform::window_exists(mode.parent_window)) return 0;
      return run_preview(mode.parent_window);
    case LaunchModeKind::screensaver:
      return run_screensaver();
    case LaunchModeKind::show_crash_report:  // handled above
    case LaunchModeKind::idle_watch:
      return 0;
    case LaunchModeKind::dashboard:
      break;
  }
  return run_dashboard();
}
