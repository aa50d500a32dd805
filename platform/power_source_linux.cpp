// The power source from the kernel's power-supply class.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/power_source.h"

namespace platform {

namespace {

constexpr const char* kSystemPowerSupplyDir = "/sys/class/power_supply";
// A machine has a handful of supplies; a folder with more is not what it claims to be.
constexpr int kMaxSupplies = 64;
// The attributes read are one short word each.
constexpr std::streamsize kMaxAttributeBytes = 64;

// The first line of a small attribute file, or nothing when it cannot be read.
std::optional<std::string> read_attribute(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxAttributeBytes, '\0');
  in.read(text.data(), kMaxAttributeBytes);
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

}  // namespace

PowerSource power_source_in(const std::string& dir) {
  bool external_online = false;
  bool external_offline = false;
  bool battery_present = false;
  bool battery_discharging = false;

  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  if (error) return PowerSource::mains;
  int seen = 0;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (++seen > kMaxSupplies) break;
    const std::optional<std::string> type = read_attribute(entry.path() / "type");
    if (!type) continue;
    if (*type == "Mains" || *type == "USB") {
      const std::optional<std::string> online = read_attribute(entry.path() / "online");
      if (online == "1") external_online = true;
      if (online == "0") external_offline = true;
    } else if (*type == "Battery") {
      // A battery bay can be empty.
      if (read_attribute(entry.path() / "present") == "0") continue;
      battery_present = true;
      if (read_attribute(entry.path() / "status") == "Discharging") battery_discharging = true;
    }
  }
  if (external_online) return PowerSource::mains;
  if (battery_discharging || (external_offline && battery_present)) return PowerSource::battery;
  return PowerSource::mains;
}

PowerSource power_source() {
  const char* dir = std::getenv(kPowerSupplyDirVariable);
  return power_source_in(dir != nullptr && dir[0] != '\0' ? dir : kSystemPowerSupplyDir);
}

}  // namespace platform
