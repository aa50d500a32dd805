#pragma once
// lumora-kordan --idle-watch: the small background process that makes the screensaver start by
// itself on a Linux desktop, where no desktop service reads our screensaver settings. Started
// at login by the autostart entry the screensaver installer writes.
//
// Once a second it reads the X session's idle time (platform/idle_time.h) and the screensaver
// values of the settings store (platform/settings.h, section "Control Panel\Desktop"): while
// "ScreenSaveActive" is "1" and the idle time reaches "ScreenSaveTimeOut" seconds (the test
// override KORDAN_IDLE_SECONDS replaces it, mining/idle_run.h), it starts this same program
// with "/s" as a child (the very program it runs, even when its file has since been replaced
// by a new copy or removed); the screensaver ends itself on input, as always. A screensaver that
// ended while the user is still away is not started again until the user has been back.
// Changes to the settings take effect at the next check, without a restart.
//
// It ends (status 0) when the X session ends, or when the settings say the screensaver is off
// (the installer's Remove) and no screensaver of its starting is showing. One watch per user:
// a second one started while one runs says so and ends. Windows starts screensavers itself, so
// there the watch only says that it is not needed (status 2).
inline constexpr char kIdleWatchArgument[] = "--idle-watch";

int run_idle_watch();

// Whether an idle watch runs for this user now (it holds the per-user lock). Linux only.
bool idle_watch_runs();
