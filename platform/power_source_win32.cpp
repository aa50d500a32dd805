// The power source from GetSystemPowerStatus.
#include <windows.h>

#include "platform/power_source.h"

namespace platform {

PowerSource power_source() {
  SYSTEM_POWER_STATUS status{};
  // ACLineStatus: 0 offline, 1 online, 255 unknown.
  if (GetSystemPowerStatus(&status) && status.ACLineStatus == 0) return PowerSource::battery;
  return PowerSource::mains;
}

}  // namespace platform
