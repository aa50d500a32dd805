// Shared by the end-to-end tests: a devnet started for one test, and two independent clients for
// it, the curl command-line tool and the project's own transport.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devnet/testing/devnet_process.h"
#include "devnet/testing/share_solver.h"

// A devnet whose CA the project's transport trusts for as long as the object lives.
struct TrustedDevnet {
  devnet_testing::DevnetProcess process;
  explicit TrustedDevnet(std::vector<std::string> args);
  ~TrustedDevnet();
  void restart();  // same state, new port; trust follows

  nlohmann::json get(const std::string& path) const;                               // http_get_json
  nlohmann::json post(const std::string& path, const nlohmann::json& body) const;  // http_post_json
  std::string url(const std::string& path) const { return process.url + path; }
};

struct CurlAnswer {
  int status = 0;  // HTTP status, 0 when curl failed
  std::string body;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// One request with the curl tool, trusting only the devnet's CA. A POST sends `body` as JSON;
// `headers` ("Name: value") are added as they are.
CurlAnswer curl(const devnet_testing::DevnetProcess& devnet, const std::string& path,
                const std::string& post_body = "", bool post = false,
                const std::vector<std::string>& headers = {});
