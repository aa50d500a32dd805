// The recovery phrase on the screen: the page after "Create", "Show recovery phrase" on the
// dashboard, and the form that restores a wallet from a phrase or imports a key.
#include <imgui.h>

#include <chrono>
#include <string>
#include <string_view>

#include "net/printable_text.h"
#include "ui/dashboard_ui.h"
#include "ui/gui_secrets.h"
#include "ui/recovery_actions.h"
#include "ui/wallet_dialogs.h"
#include "ui/widgets.h"
#include "wallet/recovery_phrase.h"

namespace {

constexpr int kGridColumns = 4;

const char* const kPhraseWarning =
    "Write these 24 words on paper, in order, and keep the paper safe. They are this wallet's "
    "key: with them the wallet can be restored when this computer's disk fails, and anyone who "
    "sees them owns its coins. Never type them into a website or a message.";

// The 24 words, numbered, in rows of four. The words are drawn straight from the phrase: no
// copy of them is made for the screen.
void draw_word_grid(std::string_view words) {
  if (!ImGui::BeginTable("phrase_words", kGridColumns, ImGuiTableFlags_BordersInnerV)) return;
  int number = 0;
  while (!words.empty()) {
    const std::size_t end = std::min(words.find(' '), words.size());
    ImGui::TableNextColumn();
    ImGui::TextDisabled("%2d.", ++number);
    ImGui::SameLine();
    ImGui::TextUnformatted(words.data(), words.data() + end);
    words.remove_prefix(std::min(end + 1, words.size()));
  }
  ImGui::EndTable();
}

// The check of three words: a box for each, "Check" and "Back to the words". True when the
// check passed in this frame.
bool draw_word_check(AppState& app) {
  PhraseView& phrase = app.phrase;
  ImGui::TextUnformatted("To be sure the paper is right, type these words from it:");
  for (std::size_t i = 0; i < phrase.asked.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    label("Word " + std::to_string(phrase.asked[i] + 1) + ":");
    ImGui::SameLine(90);
    ImGui::SetNextItemWidth(180);
    ImGui::InputText("##answer", phrase.answers[i], sizeof phrase.answers[i], kSecretBoxFlags);
    ImGui::PopID();
  }
  bool passed = false;
  if (ImGui::Button("Check", ImVec2(120, 0))) passed = check_phrase_answers(app);
  if (!passed) {
    ImGui::SameLine();
    if (ImGui::Button("Back to the words", ImVec2(160, 0))) {
      phrase.checking = false;
      phrase.message.clear();
    }
  }
  return passed;
}

void phrase_message_line(const PhraseView& phrase) {
  if (!phrase.message.empty()) wrapped_coloured_text(kErrorColour, phrase.message);
}

}  // namespace

void draw_recovery_phrase_page(AppState& app) {
  centre_fixed_window(640, 440);
  ImGui::Begin("Lumora KORDAN -- Recovery Phrase", nullptr, kFixedWindowFlags);
  centred_logo_line(40);
  label("Wallet '" + printable_text(app.wallet_name) + "' is ready. Its recovery phrase:");
  wrapped_coloured_text(kWarningColour, kPhraseWarning);
  ImGui::Separator();
  PhraseView& phrase = app.phrase;
  if (!phrase.checking) {
    draw_word_grid(phrase.words);
    ImGui::Separator();
    if (ImGui::Button("I wrote them down", ImVec2(160, 0))) start_phrase_check(phrase);
  } else if (draw_word_check(app)) {
    ImGui::End();
    return;
  }
  ImGui::SameLine();
  if (ImGui::Button("Skip", ImVec2(80, 0))) {
    skip_phrase_check(app);
    ImGui::End();
    return;
  }
  ImGui::SameLine();
  ImGui::TextDisabled("(the dashboard will remind you)");
  phrase_message_line(phrase);
  ImGui::End();
}

void draw_recovery_phrase_section(AppState& app) {
  const auto now = std::chrono::steady_clock::now();
  phrase_tick(app, now);
  PhraseView& phrase = app.phrase;
  const char* password_title = "Show recovery phrase";
  const char* words_title = "Recovery phrase";
  if (ImGui::Button("Show recovery phrase") && !phrase.shown_on_request) {
    phrase.asking = true;
    phrase.password_message.clear();
    ImGui::OpenPopup(password_title);
  }
  if (phrase.shown_on_request && !ImGui::IsPopupOpen(words_title)) ImGui::OpenPopup(words_title);
  centre_dialog();
  if (ImGui::BeginPopupModal(words_title, nullptr, kDialogFlags)) {
    if (phrase.shown_on_request) {
      ImGui::PushTextWrapPos(560);
      coloured_text(kWarningColour, kPhraseWarning);
      ImGui::PopTextWrapPos();
      ImGui::Separator();
      bool hide = false;
      if (!phrase.checking) {
        draw_word_grid(phrase.words);
        ImGui::Separator();
        if (ImGui::Button("I wrote them down", ImVec2(160, 0))) start_phrase_check(phrase);
        ImGui::SameLine();
      } else if (draw_word_check(app)) {
        hide = true;
      }
      if (!hide) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(kKeyShownFor -
                                                                           (now - phrase.shown_at));
        hide = ImGui::Button("Hide", ImVec2(80, 0)) || escape_pressed();
        ImGui::SameLine();
        ImGui::TextDisabled("hides in %llds", static_cast<long long>(left.count()));
        phrase_message_line(phrase);
      }
      if (hide) hide_recovery_phrase(app);
    }
    if (!phrase.shown_on_request) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  draw_password_dialog(
      {password_title, "The wallet's password, to show its recovery phrase:", "Show"},
      phrase.password, phrase.asking, phrase.password_message,
      [&] { show_phrase_with_password(app, now); });
}

void draw_restore_wallet(AppState& app) {
  RestoreForm& form = app.restore;
  const bool from_phrase = form.kind == RestoreKind::phrase;
  centre_fixed_window(520, 400);
  ImGui::Begin(from_phrase ? "Lumora KORDAN -- Restore from Phrase###restore"
                           : "Lumora KORDAN -- Import Key###restore",
               nullptr, kFixedWindowFlags);
  centred_logo_line(40);
  ImGui::InputText("Name", form.name, sizeof form.name);
  if (from_phrase) {
    label("Recovery phrase (24 words in order; line breaks between them are fine):");
    ImGui::InputTextMultiline("##phrase", form.secret, sizeof form.secret,
                              ImVec2(-1, 4 * ImGui::GetTextLineHeightWithSpacing()),
                              kSecretBoxFlags);
  } else {
    label("Private key (64 hexadecimal digits, as \"Reveal private key\" shows it):");
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##key", form.secret, sizeof form.secret,
                     ImGuiInputTextFlags_Password | kSecretBoxFlags);
  }
  label("A password for the restored wallet:");
  const ImGuiInputTextFlags secret = ImGuiInputTextFlags_Password | kSecretBoxFlags;
  ImGui::InputText("Password", app.password_input, sizeof app.password_input, secret);
  ImGui::InputText("Confirm password", app.confirm_input, sizeof app.confirm_input, secret);
  if (ImGui::Button(from_phrase ? "Restore" : "Import", ImVec2(120, 0)))
    restore_wallet_from_form(app);
  ImGui::SameLine();
  if (ImGui::Button("Back", ImVec2(120, 0))) leave_restore_form(app);
  wallet_message_line(app);
  ImGui::End();
}
