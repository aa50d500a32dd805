#pragma once
// Whether the machine runs on battery or on mains power, for mining that pauses on battery.
//
// Linux (power_source_linux.cpp): the kernel's power-supply class, one folder per supply under
// /sys/class/power_supply (or the folder named by KORDAN_POWER_SUPPLY_DIR, laid out the same
// way, for tests). Each supply folder holds a `type` file ("Mains", "USB", "Battery", ...); an
// external supply ("Mains" or "USB") says in `online` whether it feeds the machine ("1"), a
// battery says in `status` whether it is "Discharging". The machine is on battery when no
// external supply is online and either one is known to be offline while a battery is there, or
// a battery is discharging. Anything else is mains: no supplies at all (a desktop, a container),
// no battery, or files that cannot be read (a supply that says nothing is left out).
//
// Windows (power_source_win32.cpp): GetSystemPowerStatus; only an AC line reported offline is
// battery (an unknown line status is mains).
//
// This is its own small library (kordan_platform_power) with no other dependency, so that
// kordan-cli uses it without the window system.
#include <string>

namespace platform {

enum class PowerSource { mains, battery };

inline constexpr const char* kPowerSupplyDirVariable = "KORDAN_POWER_SUPPLY_DIR";

// The power source now. Reads a few small files (Linux) or one system call: cheap enough to ask
// once a second.
PowerSource power_source();

#ifndef _WIN32
// The power source as the supply folders under `dir` describe it (see above). Tests call it with
// folders of their own.
PowerSource power_source_in(const std::string& dir);
#endif

}  // namespace platform
