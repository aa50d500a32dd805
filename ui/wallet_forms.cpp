/*
 * Carries out what the user confirms on the wallet screens, working on the text boxes and
 * selection held in AppState. Unlocking and creating both hand the resulting Wallet to open_wallet
 * and wipe the typed passwords after it. An exception on either path ends up as the text in
 * wallet_message.
 */
#include "ui/wallet_forms.h"

#include <exception>

#include "ui/gui_secrets.h"
#include "ui/recovery_actions.h"
#include "wallet/backup_reminder.h"
#include "wallet/wallet.h"

namespace {
constexpr std::size_t kMinimumPasswordBytes = 8;
constexpr const char* kShortPassword = "Use a password with at least 8 characters.";
constexpr const char* kPasswordsDiffer = "Passwords don't match.";
}  // namespace

std::string create_form_problem(std::string_view name, std::string_view password,
                                std::string_view confirm) {
  if (name.empty()) return "Name can't be empty.";
  // Lengths are compared before emptiness, so a blank password with a filled confirmation counts
  // as a mismatch; past this line an empty password means both boxes are empty.
  if (password.size() != confirm.size()) return kPasswordsDiffer;
  if (password.empty()) return kShortPassword;
  if (password != confirm) return kPasswordsDiffer;
  if (password.size() < kMinimumPasswordBytes) return kShortPassword;
  return {};
}

void open_wallet(AppState& app, Wallet wallet, std::string name) {
  // The address is read before the next line moves the wallet away.
  app.wallet_address = wallet.address;
  app.wallet = std::move(wallet);
  app.wallet_name = std::move(name);
  app.screen = kScreenDashboard;
  app.wallet_message.clear();
  // Uses app.wallet_name because name has already been moved from.
  app.backup_pending = backup_pending(app.wallet_dir, app.wallet_name);
}

void unlock_selected_wallet(AppState& app) {
  if (app.selected_wallet < 0 || app.selected_wallet >= static_cast<int>(app.wallet_names.size()))
    return;
  const std::string name = app.wallet_names[app.selected_wallet];
  try {
    Wallet wallet = load_wallet(app.wallet_dir, name, app.password_input);
    open_wallet(app, std::move(wallet), name);
    // A throw from load_wallet skips the wipes, so the typed password stays in its box.
    wipe_text_box(app.password_input);
    wipe_gui_text_state();
  } catch (const std::exception& error) {
    app.wallet_message = error.what();
  }
}

void create_wallet_from_form(AppState& app) {
  const std::string name = app.new_wallet_name_input;
  const std::string_view password = app.password_input;
  const std::string_view confirm = app.confirm_input;
  if (std::string problem = create_form_problem(name, password, confirm); !problem.empty()) {
    app.wallet_message = std::move(problem);
    return;
  }
  try {
    Wallet wallet = create_wallet(app.wallet_dir, name, password);
    open_wallet(app, std::move(wallet), name);
    wipe_text_box(app.password_input);
    wipe_text_box(app.confirm_input);
    wipe_gui_text_state();
    // Comes after open_wallet, which selects the dashboard; the recovery phrase page has to
    // replace that choice.
    begin_backup_after_create(app);
  } catch (const std::exception& error) {
    app.wallet_message = error.what();
  }
}

void switch_wallet_screen(AppState& app, Screen screen) {
  wipe_text_box(app.password_input);
  wipe_text_box(app.confirm_input);
  wipe_gui_text_state();
  app.screen = screen;
  app.wallet_message.clear();
}

void select_wallet(AppState& app, int index) {
  // Compared before the assignment below, so clicking the row already selected keeps what was
  // typed.
  if (index != app.selected_wallet) {
    wipe_text_box(app.password_input);
    wipe_gui_text_state();
  }
  app.selected_wallet = index;
  app.focus_password_box = true;
}
