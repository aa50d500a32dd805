#include "app/idle_watch_autostart.h"

// The desktop starts the screensaver from the registry values; nothing to add.
void add_idle_watch_services(ScreensaverDesktop&) {}
