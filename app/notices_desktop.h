#pragma once
// The dashboard's desktop notifications joined to the platform: the notifier
// (platform/notification.h) and the settings store, where the choice is kept between runs in the
// section kDashboardSettingsSection as "DesktopNotifications" ("1" or "0"; on when missing).
#include "ui/desktop_notices.h"

// Fills notices.desktop and reads the stored choice into notices.on.
void connect_desktop_notices(DesktopNotices& notices);
