/*
 * Starts a devnet for a test and makes the project's transport trust its CA by replacing the trust
 * roots, which the destructor puts back. The roots are not kept per object, so two TrustedDevnet
 * objects alive at once would disturb each other's trust. The get and post methods go through that
 * transport, while the curl function runs the external tool with the CA file named on its command
 * line and so does not depend on the replaced roots.
 */
#include "devnet_test_support.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "net/transport.h"
#include "net/trust_roots.h"

TrustedDevnet::TrustedDevnet(std::vector<std::string> args)
    : process(devnet_testing::start_devnet(std::move(args))) {
  // The devnet must be started first, in the initializer list, because the CA path comes from the
  // started process.
  trust_roots::replace_for_testing(devnet_testing::read_text_file(process.ca_path));
}

TrustedDevnet::~TrustedDevnet() { trust_roots::restore_embedded(); }

// The CA file is read again in case it changed. URLs built before a restart keep the old port, so
// callers must call url() again.
void TrustedDevnet::restart() {
  devnet_testing::restart_devnet(process);
  trust_roots::replace_for_testing(devnet_testing::read_text_file(process.ca_path));
}

nlohmann::json TrustedDevnet::get(const std::string& path) const {
  return http_get_json(url(path));
}

nlohmann::json TrustedDevnet::post(const std::string& path, const nlohmann::json& body) const {
  return http_post_json(url(path), body);
}

namespace {
std::string quoted(const std::string& text) {
  std::string result = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}
}  // namespace

CurlAnswer curl(const devnet_testing::DevnetProcess& devnet, const std::string& path,
                const std::string& post_body, bool post, const std::vector<std::string>& headers) {
  std::string body_file;
  std::string command =
      "curl -sS --max-time 20 --cacert " + quoted(devnet.ca_path) + " -w '\\n%{http_code}'";
  for (const auto& header : headers) command += " -H " + quoted(header);
  // With `post` set, an empty body is still sent as a POST; with neither a body nor `post`, the
  // request is a GET.
  if (post || !post_body.empty()) {
    // The body goes through a temporary file, so neither its length nor its characters matter to
    // the shell.
    char name[] = "/tmp/kordan-devnet-curl-XXXXXX";
    int fd = ::mkstemp(name);
    body_file = name;
    ::write(fd, post_body.data(), post_body.size());
    ::close(fd);
    command += " -H 'Content-Type: application/json' --data-binary @" + body_file;
  }
  command += " " + quoted(devnet.url + path) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run curl");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ::pclose(pipe);
  if (!body_file.empty()) ::unlink(body_file.c_str());
  CurlAnswer answer;
  // The -w option adds a newline and the status after the body, so the last newline is the divider
  // even when the body has its own. From {"a":1}, a newline and 200, the body is the first 7
  // characters and the status 200. A failed request gives 000, which atoi turns into 0.
  auto last_line = output.rfind('\n');
  if (last_line == std::string::npos) throw std::runtime_error("unexpected curl output: " + output);
  answer.status = std::atoi(output.c_str() + last_line + 1);
  answer.body = output.substr(0, last_line);
  return answer;
}
