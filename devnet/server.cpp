#include "devnet/server.h"

#include <atomic>
#include <chrono>
#include <cstdio>

#include "devnet/target.h"
#include "devnet/verify.h"
#include "net/transport.h"
#include "wallet/keys.h"

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json";
constexpr std::size_t kMaxLimit = 1000;

void send_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

// A valid JSON document one byte longer than any client must accept.
const std::string& oversize_body() {
  static const std::string body = [] {
    std::string head = "{\"padding\":\"";
    std::string tail = "\"}";
    return head + std::string(kMaxResponseBytes + 1 - head.size() - tail.size(), 'x') + tail;
  }();
  return body;
}

bool from_loopback(const httplib::Request& req) {
  const std::string& from = req.remote_addr;
  return from.rfind("127.", 0) == 0 || from == "::1" || from.rfind("::ffff:127.", 0) == 0;
}

// The payout address pool jobs credit: the configured one, or a different well-formed address while
// the pool_address_changed fault is on.
std::optional<std::string> pool_payee(const Node& node, const FaultSwitches& faults) {
  if (node.options.pool_address.empty()) return std::nullopt;
  if (!faults.active(Fault::pool_address_changed, "/work")) return node.options.pool_address;
  return "KRD" +
         sha256_hex("kordan-devnet changed payout " + node.options.pool_address).substr(0, 40);
}

std::optional<json> parse_body(const httplib::Request& req, httplib::Response& res) {
  // Besides parse_error, the parser throws out_of_range for a number beyond a double ("1e999"):
  // a bad body all the same, answered 400 rather than as an internal error.
  try {
    return json::parse(req.body);
  } catch (const json::exception& e) {
    send_json(res,
              {{"accepted", false}, {"reason", std::string("the body is not JSON: ") + e.what()}},
              400);
  }
  return std::nullopt;
}

// A client takes an accepted share or transfer as done: it must be on disk before the answer says
// so, or a devnet killed a moment later would forget it. A failed save is reported and left to the
// periodic save to retry; the answer stands.
void save_before_answering(Node& node) {
  try {
    save_if_dirty(node);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kordan-devnet: %s\n", e.what());
  }
}

}  // namespace

void ShutdownSignal::trigger() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
}

bool ShutdownSignal::sleep_for(double seconds) {
  std::unique_lock lock(mutex);
  return !changed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return stopping; });
}

void install_routes(httplib::Server& server, Node& node, FaultSwitches& faults,
                    ShutdownSignal& shutdown) {
  // Every node endpoint goes through the fault switches first.
  auto api = [&](httplib::Server::Handler handler) {
    return [&, handler](const httplib::Request& req, httplib::Response& res) {
      if (faults.active(Fault::stall, req.path) &&
          !shutdown.sleep_for(node.options.stall_seconds)) {
        res.status = 503;
        return;
      }
      if (faults.active(Fault::http_500, req.path)) {
        res.status = 500;
        res.set_content("busy", "text/plain");
      } else if (faults.active(Fault::malformed_json, req.path)) {
        res.set_content("{\"available\": true, \"index\": ", kJson);
      } else if (faults.active(Fault::oversize_body, req.path)) {
        res.set_content(oversize_body(), kJson);
      } else {
        handler(req, res);
      }
    };
  };

  server.Get("/work", api([&](const httplib::Request& req, httplib::Response& res) {
               if (faults.active(Fault::no_work, req.path))
                 return send_json(res, {{"available", false}});
               Job job = current_job(node, pool_payee(node, faults));
               json work = work_json(
                   job, target_for_difficulty(static_cast<std::uint64_t>(job.payload.difficulty)));
               if (faults.active(Fault::no_target, req.path)) work.erase("target");
               send_json(res, work);
             }));

  server.Get("/status", api([&](const httplib::Request& req, httplib::Response& res) {
               json status = status_answer(node);
               if (faults.active(Fault::new_tip, req.path)) {
                 static std::atomic<std::uint64_t> counter{0};
                 status["tip_hash"] =
                     sha256_hex("kordan-devnet reported tip " + std::to_string(++counter));
               }
               send_json(res, status);
             }));

  server.Post("/submit_work", api([&](const httplib::Request& req, httplib::Response& res) {
                auto body = parse_body(req, res);
                if (!body) return;
                try {
                  ShareVerdict verdict = judge_share(node, *body);
                  if (verdict.accepted) save_before_answering(node);
                  send_json(res, verdict_json(verdict));
                } catch (const std::invalid_argument& e) {
                  send_json(res,
                            {{"accepted", false},
                             {"reason", std::string("malformed submission: ") + e.what()}},
                            400);
                }
              }));

  server.Get(R"(/balance/([^/]*))", api([&](const httplib::Request& req, httplib::Response& res) {
               std::string address = req.matches[1];
               if (!is_valid_address(address))
                 return send_json(res, {{"error", "not a KRDN address: " + address}}, 400);
               send_json(res, balance_answer(node, address));
             }));

  server.Get(
      "/transactions", api([&](const httplib::Request& req, httplib::Response& res) {
        std::optional<std::string> address;
        if (req.has_param("address")) {
          address = req.get_param_value("address");
          if (!is_valid_address(*address))
            return send_json(res, {{"error", "not a KRDN address: " + *address}}, 400);
        }
        std::size_t limit = 25;
        if (req.has_param("limit")) {
          std::string text = req.get_param_value("limit");
          bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
          limit = digits ? std::stoul(text) : 0;
          if (limit < 1 || limit > kMaxLimit) {
            return send_json(res, {{"error", "limit must be a whole number from 1 to 1000"}}, 400);
          }
        }
        send_json(res, transactions_answer(node, address, limit));
      }));

  server.Post("/submit_transfer", api([&](const httplib::Request& req, httplib::Response& res) {
                auto body = parse_body(req, res);
                if (!body) return;
                try {
                  auto reason = accept_transfer(node, *body);
                  if (reason) return send_json(res, {{"accepted", false}, {"reason", *reason}});
                  save_before_answering(node);
                  send_json(res, {{"accepted", true}});
                } catch (const std::invalid_argument& e) {
                  send_json(res,
                            {{"accepted", false},
                             {"reason", std::string("malformed transfer: ") + e.what()}},
                            400);
                }
              }));

  // Control routes.
  auto control = [&](httplib::Server::Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
      if (!from_loopback(req))
        return send_json(res, {{"error", "control is for loopback clients only"}}, 403);
      handler(req, res);
    };
  };
  server.Get("/devnet/faults", control([&](const httplib::Request&, httplib::Response& res) {
               send_json(res, faults.to_json());
             }));
  server.Post(
      "/devnet/faults", control([&](const httplib::Request& req, httplib::Response& res) {
        try {
          const FaultChange change = apply_fault_request(faults, req.body);
          std::printf("fault %s %s\n", fault_name(change.fault), change.on ? "on" : "off");
          std::fflush(stdout);
          send_json(res, faults.to_json());
        } catch (const std::exception& e) {
          send_json(res,
                    {{"error",
                      std::string("expected {\"name\": ..., \"on\": true|false, \"path\": ...}: ") +
                          e.what()}},
                    400);
        }
      }));
  server.Post("/devnet/block", control([&](const httplib::Request&, httplib::Response& res) {
                Block block = make_block(node, unix_now());
                save_before_answering(node);
                send_json(res, block_json(block));
              }));

  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* what = res.status == 404   ? "no such endpoint"
                       : res.status == 413 ? "the request body is too large"
                       : res.status < 500  ? "the request could not be read (a POST needs a body)"
                                           : "the node could not answer";
    send_json(res, {{"error", what}}, res.status);
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        std::string what = "internal error";
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        send_json(res, {{"error", what}}, 500);
      });
}
