/*
 * Keeps one switch per fault behind a mutex and maps faults to and from the names used in JSON. A
 * request body passes through apply_fault_request, which resolves the name and calls set; active
 * then decides by path prefix.
 */
#include "devnet/faults.h"

#include <stdexcept>

#include "devnet/request_json.h"

namespace {
// Indexed by the enum value, so the order must follow Fault: index 3 is both "oversize_body" and
// Fault::oversize_body.
const char* const kNames[kFaultCount] = {
    "http_500",  "stall",   "malformed_json",       "oversize_body",
    "no_target", "no_work", "pool_address_changed", "new_tip"};
}

bool is_fault_name(const std::string& name) {
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

Fault fault_from_name(const std::string& name) {
  for (int i = 0; i < kFaultCount; ++i) {
    if (name == kNames[i]) return static_cast<Fault>(i);
  }
  throw std::invalid_argument("unknown fault \"" + name + "\"");
}

const char* fault_name(Fault fault) { return kNames[static_cast<int>(fault)]; }

void FaultSwitches::set(Fault fault, bool on, const std::string& path) {
  std::lock_guard lock(mutex);
  // Switching off drops the path too, so to_json reports no leftover prefix.
  switches[static_cast<int>(fault)] = {on, on ? path : ""};
}

bool FaultSwitches::active(Fault fault, const std::string& request_path) const {
  std::lock_guard lock(mutex);
  const Switch& s = switches[static_cast<int>(fault)];
  return s.on && request_path.rfind(s.path, 0) == 0;  // an empty path is a prefix of every path
}

nlohmann::json FaultSwitches::to_json() const {
  std::lock_guard lock(mutex);
  nlohmann::json result = nlohmann::json::object();
  for (int i = 0; i < kFaultCount; ++i) {
    result[kNames[i]] = {{"on", switches[i].on}, {"path", switches[i].path}};
  }
  return result;
}

FaultChange apply_fault_request(FaultSwitches& faults, const std::string& body) {
  const nlohmann::json request = parse_request_json(body);
  const FaultChange change{fault_from_name(request.at("name").get<std::string>()),
                           request.at("on").get<bool>()};
  // The path is read before set runs, so one of the wrong type throws with the switch untouched.
  faults.set(change.fault, change.on, request.value("path", ""));
  return change;
}
