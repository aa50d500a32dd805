#pragma once
// Everything the dashboard shows and edits, in one record that lives for the whole dashboard.
//
// Threads: the main thread owns every field. The balance poll, the history poll and the
// transfer task (ui/account_tasks.h) run on detached threads with a pointer to the state; they
// write only the fields marked "guarded", while holding account_mutex, and clear their busy flag
// as their very last action. The main thread reads guarded fields only under account_mutex.
// The state must outlive those threads: see wait_for_account_tasks.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "mining/engine.h"
#include "mining/thread_count.h"
#include "ui/desktop_notices.h"
#include "ui/frame_rate.h"
#include "ui/hash_rate_chart.h"
#include "ui/idle_mining.h"
#include "ui/node_settings.h"
#include "ui/power_and_proxy.h"
#include "ui/qr_code.h"
#include "ui/screensaver_installer.h"
#include "ui/wallet_dialogs_state.h"
#include "viz/render_target.h"
#include "viz/waterfall.h"
#include "wallet/account_history.h"
#include "wallet/wallet.h"
#include "wallet/wallet_names.h"  // default_wallet_dir()

// Which window the dashboard shows.
// After a create the new wallet's recovery phrase comes first; restoring has a screen of its own.
enum Screen : int {
  kScreenChooseWallet = 0,
  kScreenCreateWallet = 1,
  kScreenDashboard = 2,
  kScreenRecoveryPhrase = 3,
  kScreenRestoreWallet = 4,
};

// One column of the falling-character feed of the spectrum panel.
struct FeedColumn {
  float y = 0;      // pixels from the top of the feed to the column's leading character
  float speed = 0;  // pixels per second
  int length = 0;   // trailing characters
};

struct AppState {
  using TxHistoryEntry = HistoryRow;

  int screen = kScreenChooseWallet;
  std::string wallet_dir;
  char wallet_dir_input[512] = {};
  std::vector<std::string> wallet_names;
  int selected_wallet = -1;
  bool focus_password_box = false;  // the next frame puts the keyboard in the unlock box
  char password_input[128] = {};
  char confirm_input[128] = {};
  char new_wallet_name_input[64] = {};
  std::string wallet_message;

  Wallet wallet;
  std::string wallet_name;
  std::string wallet_address;

  char nodes_input[512] = {};
  int mining_threads = default_mining_threads();
  std::string mining_start_error;  // why the last "Start Mining" failed; empty when it worked
  int mining_mode = 0;             // 0 solo (node peers), 1 pool
  int idle_minutes = 10;
  IdleMining idle_mining;             // "Mine only while idle"
  BatteryPauseSetting battery_pause;  // "Pause on battery"
  ProxySetting proxy;                 // "Proxy"
  DesktopNotices notices;             // "Desktop notifications"
  std::string screensaver_message;
  std::string screensaver_details;  // what the installer did on the way, shown on demand
  bool show_private_key = false;
  std::string private_key_hex;  // only while revealed; wiped when hidden

  MiningEngine engine;
  // The mining panel's chart; the runner may shorten its interval (KORDAN_CHART_SECONDS) and name
  // a file that receives its samples (KORDAN_CHART_FILE).
  HashRateChart hash_rate_chart;
  std::string chart_file;
  bool chart_window_open = false;  // the chart at full size, opened by a click on the small one
  Waterfall3D waterfall;
  RenderTarget render_target;
  bool waterfall_ready = false;

  std::mutex account_mutex;
  double balance = 0;              // guarded
  double spendable_balance = 0;    // guarded
  std::int64_t account_nonce = 0;  // guarded
  int blocks_mined = 0;            // guarded
  std::string token = "KRDN";      // guarded
  std::string balance_error;       // guarded
  double balance_poll_timer = 999.0;
  std::atomic<bool> balance_poll_busy{false};

  char send_to_input[160] = {};
  char send_amount_input[32] = {};
  std::string send_status;              // guarded
  std::uint64_t transfers_refused = 0;  // guarded; transfers the node refused, ever
  std::string last_refusal;             // guarded; the node's reason for the last of them
  std::atomic<bool> send_busy{false};
  SendReview send_review;
  KeyReveal key_reveal;
  PhraseView phrase;
  RestoreForm restore;
  // The open wallet's phrase was never checked (wallet/backup_reminder.h): the dashboard says so.
  bool backup_pending = false;
  PasswordChange password_change;
  AddressBookDialog address_book;

  std::vector<TxHistoryEntry> tx_history;  // guarded; the shown lines, runs of mined blocks grouped
  std::vector<HistoryRecord> tx_records;   // guarded; every record seen, newest first, for export
  std::uint64_t history_polls = 0;         // guarded; history polls that succeeded, ever
  std::string history_export_message;
  double history_poll_timer = 999.0;
  std::atomic<bool> history_poll_busy{false};

  float view_yaw = 0.8f;
  float view_pitch = 0.5f;
  float view_distance = 330.0f;  // far enough that every axis label of the box is in view
  std::vector<FeedColumn> feed_columns;
  double feed_time = 0;
  // The frame rate, counted every frame; shown in the spectrum panel while show_frame_rate.
  FrameRateMeter frame_rate;
  bool show_frame_rate = false;   // F3 switches it
  bool print_frame_rate = false;  // once a second to standard output (KORDAN_SHOW_FPS=1 only)

  // Where the node box and first_node fall back to (build defaults or KORDAN_NODES).
  NodeDefaults node_defaults = build_node_defaults();
  // The desktop services the screensaver installer uses (filled by the runner).
  ScreensaverDesktop screensaver_desktop;
  // The receive panel's QR code and the address it shows, made when the panel first opens.
  QrCode receive_qr;
  std::string receive_qr_text;
  // Asked at shutdown so that a transfer still waiting for its confirmation ends at once.
  std::stop_source background_stop;

  AppState() = default;
  // Wipes the secrets still held when the dashboard ends: a revealed key or phrase, the typed
  // passwords and the restore form's phrase or key.
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Rebuilds wallet_names from the wallet files in wallet_dir, sorted; an unreadable folder
  // gives an empty list.
  void refresh_wallet_list();
};

// The colour of every label of the dashboard.
inline constexpr float kLabelColor[4] = {0.45f, 0.75f, 1.0f, 1.0f};

// The node account requests go to: the node box up to its first ",", blanks kept; the first
// default node instead when that text contains "pool." (account requests never go to a pool).
std::string first_node(const AppState& app);

// Copies `text` into a zero-terminated text box of `size` bytes, cut to size - 1 bytes; the rest
// of the box is zeroed.
void set_text_box(char* box, std::size_t size, std::string_view text);
template <std::size_t N>
void set_text_box(char (&box)[N], std::string_view text) {
  set_text_box(box, N, text);
}

// Overwrites a box holding a secret so that the bytes do not linger in memory.
void wipe_text_box(char* box, std::size_t size);
template <std::size_t N>
void wipe_text_box(char (&box)[N]) {
  wipe_text_box(box, N);
}

// Overwrites a string's bytes, then empties it.
void wipe_string(std::string& secret);

// The state as the runner sets it up: wallet_dir from the environment, its copy in the box, the
// wallet list, the node defaults and the node box.
void prepare_app_state(AppState& app, const NodeDefaults& defaults);
