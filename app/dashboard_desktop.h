#pragma once
// The desktop services the dashboard's screensaver installer uses, from the platform layer.
#include "ui/screensaver_installer.h"

ScreensaverDesktop platform_screensaver_desktop();
