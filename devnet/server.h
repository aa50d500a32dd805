// The HTTPS front of the devnet: the node API routes, the fault switches wrapped around them, and
// the control routes under /devnet/ (loopback clients only).
#pragma once
#include <condition_variable>
#include <mutex>

#include <httplib.h>

#include "devnet/faults.h"
#include "devnet/metrics.h"
#include "devnet/node.h"
#include "net/http_server.h"

// Lets a stalled answer end early when the devnet shuts down.
struct ShutdownSignal {
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;

  void trigger();
  // Waits up to `seconds`; returns false when the devnet is shutting down.
  bool sleep_for(double seconds);
};

// Node API:
//   GET /work, GET /status, POST /submit_work,
//   GET /balance/ADDRESS, GET /transactions?address=A&limit=N, GET /transactions?limit=N (default
//   25, at most 1000), POST /submit_transfer.
// Control, from 127.0.0.1 or ::1 only:
//   GET /devnet/faults                  every switch: {"http_500": {"on": false, "path": ""}, ...}
//   POST /devnet/faults {"name": "stall", "on": true, "path": "/work"}   switch one ("path"
//   optional) POST /devnet/block                  make a block now (carrying the oldest waiting
//   transfer)
// Monitoring, read-only, for any client the node API serves:
//   GET /metrics                        Prometheus text: chain, judged shares and transfers,
//   requests
void install_routes(HttpServer& server, Node& node, FaultSwitches& faults, ShutdownSignal& shutdown,
                    DevnetCounters& counters);
