/*
 * Puts the node behind HTTP. A request first passes the framing check; a POST body is then read
 * under a size limit, the fault switches may replace the answer, and only after that does a
 * handler call the node and send JSON. The control routes and /metrics go round the fault
 * switches, so a fault on every node endpoint can still be seen and switched off. Failures become
 * statuses: std::invalid_argument from the node a 400, ChainNotSaved a 503, and what no handler
 * catches a 500.
 */
#include "devnet/server.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "net/http_server.h"
#include "devnet/request_json.h"
#include "net/metrics_text.h"
#include "devnet/target.h"
#include "devnet/verify.h"
#include "net/transport.h"
#include "wallet/keys.h"

using nlohmann::json;

namespace {

constexpr const char* kJson = "application/json";
// The check in /transactions takes at most four digits and its error text names 1000, so a new
// bound has to be changed there too.
constexpr std::size_t kMaxLimit = 1000;
// 1048576 bytes; the error texts spell it out as 1 MiB.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

void send_json(httplib::Response& res, const json& body, int status = 200) {
  res.status = status;
  res.set_content(answer_text(body), kJson);
}

// An answer after which the connection closes: what the client sent was not read to its end.
void refuse_request(httplib::Response& res, int status, const std::string& error) {
  send_json(res, {{"error", error}}, status);
  // On a connection kept open, the unread rest of the body would be taken for the start of the
  // next request.
  HttpServer::close_after_answer(res);
}

// Only the header's text is lowered, so `value` must be given in lower case. It may stand anywhere
// in the header, as in "gzip, chunked".
bool header_has(const httplib::Request& req, const char* name, const char* value) {
  std::string text = req.get_header_value(name);
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(value) != std::string::npos;
}

// Refuses a request whose body could not be bounded before a byte of it is read: one with a
// content encoding (the HTTP library would inflate it without limit), a POST without a length or
// chunks, or a declared length beyond kMaxRequestBytes.
httplib::Server::HandlerResponse check_framing(const httplib::Request& req,
                                               httplib::Response& res) {
  if (req.has_header("Content-Encoding")) {
    refuse_request(res, 415, "request bodies are taken only without a Content-Encoding");
    return httplib::Server::HandlerResponse::Handled;
  }
  // A chunked body announces no total to check, so its limit is left to read_body, which counts
  // the bytes as they come.
  if (req.method != "POST" || header_has(req, "Transfer-Encoding", "chunked"))
    return httplib::Server::HandlerResponse::Unhandled;
  std::string length = req.get_header_value("Content-Length");
  if (length.empty()) {
    refuse_request(res, 411, "a POST needs a body with a Content-Length");
    return httplib::Server::HandlerResponse::Handled;
  }
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an older error would otherwise look
  // like a bad length.
  errno = 0;
  unsigned long long declared = std::strtoull(length.c_str(), &end, 10);
  // The digits test is needed beside the others: strtoull also takes leading blanks and signs, and
  // turns "-1" into 18446744073709551615 without an error.
  if (errno != 0 || *end != '\0' || length.find_first_not_of("0123456789") != std::string::npos) {
    refuse_request(res, 400, "Content-Length is not a number");
    return httplib::Server::HandlerResponse::Handled;
  }
  if (declared > kMaxRequestBytes) {
    refuse_request(res, 413, "the request body is larger than 1 MiB");
    return httplib::Server::HandlerResponse::Handled;
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// The body of a POST, counted as it arrives (chunks too): nothing, with the answer made, when it
// grows beyond kMaxRequestBytes or does not arrive whole in time.
std::optional<std::string> read_body(httplib::Response& res, const httplib::ContentReader& reader) {
  std::string body;
  bool too_large = false;
  bool whole = reader([&](const char* data, size_t size) {
    // body.size() never exceeds the limit, so the subtraction cannot wrap. With 1048000 bytes
    // held, 576 more fit and 577 end the reading.
    if (size > kMaxRequestBytes - body.size()) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  // Tested before `whole`: stopping the reader from the callback makes it report failure too, and
  // the client would get a 400 in place of the 413.
  if (too_large) {
    refuse_request(res, 413, "the request body is larger than 1 MiB");
  } else if (!whole) {
    refuse_request(res, 400, "the request body did not arrive whole in time");
  } else {
    return body;
  }
  return std::nullopt;
}

// A valid JSON document one byte longer than any client must accept.
const std::string& oversize_body() {
  static const std::string body = [] {
    std::string head = "{\"padding\":\"";
    std::string tail = "\"}";
    // The padding makes up for what head and tail take, 12 and 2 bytes, so the document comes to
    // exactly kMaxResponseBytes + 1. It is built once, at first use, and shared by the later
    // answers.
    return head + std::string(kMaxResponseBytes + 1 - head.size() - tail.size(), 'x') + tail;
  }();
  return body;
}

// Goes by the address of the connection. The "::ffff:127." form is an IPv4 loopback client seen
// through an IPv6 socket.
bool from_loopback(const httplib::Request& req) {
  const std::string& from = req.remote_addr;
  return from.rfind("127.", 0) == 0 || from == "::1" || from.rfind("::ffff:127.", 0) == 0;
}

// The payout address pool jobs credit: the configured one, or a different well-formed address while
// the pool_address_changed fault is on.
std::optional<std::string> pool_payee(const Node& node, const FaultSwitches& faults) {
  // No payee means a solo node, whose jobs are judged against the miner's own address.
  if (node.options.pool_address.empty()) return std::nullopt;
  if (!faults.active(Fault::pool_address_changed, "/work")) return node.options.pool_address;
  // Derived from the configured address, so it is the same at each request. current_job makes a
  // new job whenever the payee changes, and a random address here would cost a job per request.
  return "KRD" +
         sha256_hex("kordan-devnet changed payout " + node.options.pool_address).substr(0, 40);
}

// When nothing is returned the 400 is already in `res`, and the caller has only to return.
std::optional<json> parse_body(const std::string& body, httplib::Response& res) {
  try {
    return parse_request_json(body);
  } catch (const std::invalid_argument& e) {
    send_json(res, {{"accepted", false}, {"reason", e.what()}}, 400);
  }
  return std::nullopt;
}

// A client takes an accepted share or transfer as done, so the node takes nothing it could not
// save: the change was undone and the client is told to try again later.
void answer_not_saved(httplib::Response& res, const ChainNotSaved& e, const char* member) {
  std::fprintf(stderr, "kordan-devnet: %s\n", e.what());
  json answer = {
      {member, std::string("not taken: the node cannot save its chain (") + e.what() + ")"}};
  // `member` names the field for the message. The submit routes use "reason" and also promise an
  // "accepted" field; /devnet/block uses "error" and has none. The std::string makes this compare
  // the text, not the pointers.
  if (std::string(member) == "reason") answer["accepted"] = false;
  send_json(res, answer, 503);
}

}  // namespace

void ShutdownSignal::trigger() {
  {
    // Set under the lock, or a thread that has just found `stopping` false but does not wait yet
    // would miss the notification and sleep its full time.
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
}

// True when the whole time passed, false when a shutdown cut it short. A wake-up without a
// shutdown goes back to waiting, and a call after trigger() returns at once.
bool ShutdownSignal::sleep_for(double seconds) {
  std::unique_lock lock(mutex);
  return !changed.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return stopping; });
}

// The handlers keep references to node, faults, shutdown and counters and run after this function
// has returned, so these four must outlive the server.
void install_routes(HttpServer& server, Node& node, FaultSwitches& faults, ShutdownSignal& shutdown,
                    DevnetCounters& counters) {
  // Every node endpoint goes through the fault switches first.
  auto api = [&](httplib::Server::Handler handler) {
    return [&, handler](const httplib::Request& req, httplib::Response& res) {
      // A stall does not end the request: after the wait the switches below still apply, so stall
      // together with http_500 gives a late 500. The wait goes through `shutdown` so that stalled
      // requests do not hold up the exit.
      if (faults.active(Fault::stall, req.path) &&
          !shutdown.sleep_for(node.options.stall_seconds)) {
        res.status = 503;
        return;
      }
      // Of these three faults the first that is on wins. The handler is then not run, so a share
      // or transfer answered this way never reached the node.
      if (faults.active(Fault::http_500, req.path)) {
        res.status = 500;
        res.set_content("busy", "text/plain");
      } else if (faults.active(Fault::malformed_json, req.path)) {
        // Breaks off where the value of "index" should follow, so a parser fails at the end of the
        // text.
        res.set_content("{\"available\": true, \"index\": ", kJson);
      } else if (faults.active(Fault::oversize_body, req.path)) {
        res.set_content(oversize_body(), kJson);
      } else {
        handler(req, res);
      }
    };
  };
  // A POST endpoint: its body is read, bounded, before the switches and the handler see it.
  using BodyHandler = std::function<void(const std::string& body, httplib::Response&)>;
  auto api_post = [&](BodyHandler handler) -> httplib::Server::HandlerWithContentReader {
    // `api` is copied because it is a local of install_routes, gone by the time a request arrives.
    return [api, handler](const httplib::Request& req, httplib::Response& res,
                          const httplib::ContentReader& reader) {
      auto body = read_body(res, reader);
      if (!body) return;
      // Packs the body already read into a plain handler, so that POSTs pass the same switches as
      // GETs. The wrapper is called on the spot, which is why it may hold `body` by reference.
      api([&](const httplib::Request&, httplib::Response& answer) { handler(*body, answer); })(req,
                                                                                               res);
    };
  };

  server.Get("/work", api([&](const httplib::Request& req, httplib::Response& res) {
               // Answered before current_job is called, so no job is made for it.
               if (faults.active(Fault::no_work, req.path))
                 return send_json(res, {{"available", false}});
               Job job = current_job(node, pool_payee(node, faults));
               json work = work_json(
                   job, target_for_difficulty(static_cast<std::uint64_t>(job.payload.difficulty)));
               // Only this answer loses its target; the node's job is unchanged and shares for it
               // are judged as usual.
               if (faults.active(Fault::no_target, req.path)) work.erase("target");
               send_json(res, work);
             }));

  server.Get("/status", api([&](const httplib::Request& req, httplib::Response& res) {
               json status = status_answer(node);
               if (faults.active(Fault::new_tip, req.path)) {
                 // Gives each answer a tip of its own; atomic because requests may run in
                 // parallel. The ledger's real tip stays put, so jobs on it remain good.
                 static std::atomic<std::uint64_t> counter{0};
                 status["tip_hash"] =
                     sha256_hex("kordan-devnet reported tip " + std::to_string(++counter));
               }
               send_json(res, status);
             }));

  server.Post("/submit_work", api_post([&](const std::string& text, httplib::Response& res) {
                auto body = parse_body(text, res);
                if (!body) return;
                try {
                  ShareVerdict verdict = judge_share(node, *body);
                  // A refused share is a normal answer with status 200; the 400 below is for a
                  // body that is no submission. When the chain cannot be saved the exception skips
                  // this line, so such a share is not counted as judged.
                  counters.count_share(verdict);
                  send_json(res, verdict_json(verdict));
                } catch (const ChainNotSaved& e) {
                  answer_not_saved(res, e, "reason");
                } catch (const std::invalid_argument& e) {
                  counters.shares_rejected += 1;
                  send_json(res,
                            {{"accepted", false},
                             {"reason", std::string("malformed submission: ") + e.what()}},
                            400);
                }
              }));

  // The pattern also matches an empty address, so "/balance/" gets to the address check instead of
  // ending as an unknown endpoint.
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
          // Four digits at most, so stoul can neither throw nor overflow. Other text becomes 0 and
          // fails the range check below: "0025" is 25, while "10000", "-1" and an empty value are
          // refused.
          bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
          limit = digits ? std::stoul(text) : 0;
          if (limit < 1 || limit > kMaxLimit) {
            return send_json(res, {{"error", "limit must be a whole number from 1 to 1000"}}, 400);
          }
        }
        send_json(res, transactions_answer(node, address, limit));
      }));

  server.Post("/submit_transfer", api_post([&](const std::string& text, httplib::Response& res) {
                auto body = parse_body(text, res);
                if (!body) return;
                try {
                  // A reason means refused, nothing means taken, and the counter is picked by
                  // that. ChainNotSaved leaves before the count, so such a transfer appears in
                  // neither counter.
                  auto reason = accept_transfer(node, *body);
                  (reason ? counters.transfers_rejected : counters.transfers_accepted) += 1;
                  if (reason) return send_json(res, {{"accepted", false}, {"reason", *reason}});
                  send_json(res, {{"accepted", true}});
                } catch (const ChainNotSaved& e) {
                  answer_not_saved(res, e, "reason");
                } catch (const std::invalid_argument& e) {
                  counters.transfers_rejected += 1;
                  send_json(res,
                            {{"accepted", false},
                             {"reason", std::string("malformed transfer: ") + e.what()}},
                            400);
                }
              }));

  server.Get("/metrics", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(devnet_metrics_text(node, counters), kMetricsContentType);
  });
  // Every answer, the HTTP library's own refusals included, once it is sent.
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    counters.count_request(req.path, res.status);
  });

  // Control routes.
  auto control = [&](httplib::Server::Handler handler) {
    return [handler](const httplib::Request& req, httplib::Response& res) {
      if (!from_loopback(req))
        return send_json(res, {{"error", "control is for loopback clients only"}}, 403);
      handler(req, res);
    };
  };
  auto control_post = [&](BodyHandler handler) -> httplib::Server::HandlerWithContentReader {
    return [handler](const httplib::Request& req, httplib::Response& res,
                     const httplib::ContentReader& reader) {
      // Refused before the body is read, hence refuse_request, which closes the connection; the
      // GET routes above have no body to leave behind and use send_json.
      if (!from_loopback(req)) {
        return refuse_request(res, 403, "control is for loopback clients only");
      }
      auto body = read_body(res, reader);
      if (body) handler(*body, res);
    };
  };
  server.Get("/devnet/faults", control([&](const httplib::Request&, httplib::Response& res) {
               send_json(res, faults.to_json());
             }));
  server.Post(
      "/devnet/faults", control_post([&](const std::string& body, httplib::Response& res) {
        try {
          const FaultChange change = apply_fault_request(faults, body);
          std::printf("fault %s %s\n", fault_name(change.fault), change.on ? "on" : "off");
          // Output to a pipe or file is buffered in blocks, so without the flush a program reading
          // it would see the switch late.
          std::fflush(stdout);
          // Answers with the state of the switches after the change, in the same form as the GET.
          send_json(res, faults.to_json());
        } catch (const std::exception& e) {
          send_json(res,
                    {{"error",
                      std::string("expected {\"name\": ..., \"on\": true|false, \"path\": ...}: ") +
                          e.what()}},
                    400);
        }
      }));
  // The body is read but not used. The framing check still wants its length, and "Content-Length:
  // 0" will do.
  server.Post("/devnet/block", control_post([&](const std::string&, httplib::Response& res) {
                try {
                  send_json(res, block_json(make_block(node, unix_now())));
                } catch (const ChainNotSaved& e) {
                  answer_not_saved(res, e, "error");
                }
              }));

  // Runs before a route is chosen, so it covers the control routes and unknown paths as well.
  server.set_pre_routing_handler(check_framing);
  // A client that waits for "100 Continue" before its body is refused before it sends it.
  server.set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
    // 100 tells the client to send its body; another status is the final answer, already filled in
    // by check_framing.
    return check_framing(req, res) == httplib::Server::HandlerResponse::Handled ? res.status : 100;
  });
  // The HTTP library's own refusals come here without a body; bodies are refused above with theirs.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    // 404 and 414 have to be tested before the range below 500, which would take them in.
    const char* what = res.status == 404   ? "no such endpoint"
                       : res.status == 414 ? "the request line is too long"
                       : res.status < 500  ? "the request could not be read: its request line or a "
                                             "header is malformed or too long"
                                           : "the node could not answer";
    send_json(res, {{"error", what}}, res.status);
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
        // Stays the answer when what was thrown is not a std::exception; the empty catch below
        // relies on it.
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
