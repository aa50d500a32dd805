#include "ui/mining_action.h"

#include <algorithm>
#include <exception>
#include <thread>

int max_mining_threads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return 4 * static_cast<int>(std::clamp(hardware, 1u, 1024u));
}

void start_mining_clicked(AppState& app) {
  app.mining_threads = std::clamp(app.mining_threads, 1, max_mining_threads());
  app.mining_start_error.clear();
  if (hold_start_on_battery(app)) return;
  try {
    app.engine.start(app.wallet, app.wallet_address, app.wallet.public_key_hex,
                     split_node_list(app.nodes_input), app.mining_threads);
  } catch (const std::exception& error) {
    // Out of a frame an exception would end the program: the user gets the reason instead.
    app.mining_start_error = std::string("couldn't start mining: ") + error.what();
  }
}
