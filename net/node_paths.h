#pragma once
// Endpoint addresses of the node API. A node's base URL is a scheme, a host and an optional
// port without a trailing slash ("https://node.example:8443"); each path is appended to it
// as it stands. Addresses consist of letters and digits and go into paths unescaped.
#include <string>

namespace node_api {

// Mining side.
std::string work_url(const std::string& base);         // GET  base + "/work"
std::string status_url(const std::string& base);       // GET  base + "/status"
std::string submit_work_url(const std::string& base);  // POST base + "/submit_work"

// Account side.
std::string balance_url(const std::string& base, const std::string& address);
// GET base + "/balance/" + address
std::string address_history_url(const std::string& base, const std::string& address);
// GET base + "/transactions?address=" + address + "&limit=25"
std::string recent_transactions_url(const std::string& base);
// GET base + "/transactions?limit=500" (all addresses; used to confirm a transfer)
std::string submit_transfer_url(const std::string& base);  // POST base + "/submit_transfer"

}  // namespace node_api
