/*
 * Sets up the dashboard's wallet folder and node list, picks the node for account requests, and
 * overwrites secrets in memory when the state ends.
 */
#include "ui/app_state.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wallet/wallet_names.h"

AppState::~AppState() {
  wipe_string(private_key_hex);
  wipe_string(phrase.words);
  wipe_text_box(restore.secret);
  wipe_text_box(password_input);
  wipe_text_box(confirm_input);
  wipe_text_box(key_reveal.password);
  wipe_text_box(phrase.password);
  for (auto& answer : phrase.answers) wipe_text_box(answer);
}

void AppState::refresh_wallet_list() { wallet_names = list_wallet_names(wallet_dir); }

std::string first_node(const AppState& app) {
  const std::string_view box(app.nodes_input);
  const std::string first(box.substr(0, box.find(',')));
  // For "pool.a,node.b" the first entry is "pool.a", so the first default node is used instead;
  // that list must not be empty.
  if (first.find("pool.") != std::string::npos) return app.node_defaults.nodes.front();
  return first;
}

void set_text_box(char* box, std::size_t size, std::string_view text) {
  if (size == 0) return;
  // One byte stays for the terminator: size 8 takes at most 7 characters.
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(box, text.data(), length);
  std::memset(box + length, 0, size - length);
}

void wipe_text_box(char* box, std::size_t size) { OPENSSL_cleanse(box, size); }

void wipe_string(std::string& secret) {
  // Must precede clear(), which resets the size without erasing the bytes.
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

void prepare_app_state(AppState& app, const NodeDefaults& defaults) {
  app.wallet_dir = default_wallet_dir();
  set_text_box(app.wallet_dir_input, app.wallet_dir);
  // Lists wallet_dir, so that must be set first.
  app.refresh_wallet_list();
  app.node_defaults = defaults;
  set_text_box(app.nodes_input, join_node_list(defaults.nodes));
}
