/*
 * Builds request URLs by plain concatenation, with no check or escaping of either part: a base
 * ending in a slash would give "//work". The limits of 25 and 500 entries are fixed here, so
 * callers can't ask for more.
 */
#include "net/node_paths.h"

namespace node_api {

std::string work_url(const std::string& base) { return base + "/work"; }
std::string status_url(const std::string& base) { return base + "/status"; }
std::string submit_work_url(const std::string& base) { return base + "/submit_work"; }

std::string balance_url(const std::string& base, const std::string& address) {
  return base + "/balance/" + address;
}
std::string address_history_url(const std::string& base, const std::string& address) {
  return base + "/transactions?address=" + address + "&limit=25";
}
std::string recent_transactions_url(const std::string& base) {
  return base + "/transactions?limit=500";
}
std::string submit_transfer_url(const std::string& base) { return base + "/submit_transfer"; }

}  // namespace node_api
