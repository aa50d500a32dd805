// Desktop notifications on Windows: a balloon from an icon of ours in the notification area. The
// icon and the hidden window it reports to belong to the notifier's thread.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/notification_queue.h"

namespace platform {

namespace {

constexpr UINT kIconId = 1;
constexpr wchar_t kWindowClass[] = L"LumoraKordanNotifier";

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

// Copies as much of `text` as fits, zero-terminated.
template <std::size_t N>
void copy_into(wchar_t (&field)[N], const std::wstring& text) {
  const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, length);
  field[length] = L'\0';
}

}  // namespace

struct DesktopNotifier::Sender::State {
  HWND window = nullptr;
  bool icon_added = false;
  std::wstring tip;
  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return data;
  }
};

DesktopNotifier::Sender::Sender(const std::string& application_name)
    : state(std::make_unique<State>()) {
  state->tip = wide(application_name);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);  // fails harmlessly when a notifier registered it before
  state->window = CreateWindowExW(0, kWindowClass, state->tip.c_str(), WS_OVERLAPPED, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

DesktopNotifier::Sender::~Sender() {
  if (state->icon_added) {
    NOTIFYICONDATAW data = state->icon_data();
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (state->window != nullptr) DestroyWindow(state->window);
}

void DesktopNotifier::Sender::send(const std::string& title, const std::string& body) {
  if (state->window == nullptr) return;
  NOTIFYICONDATAW data = state->icon_data();
  data.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
  // The program's own icon when it has one, else the system's application icon.
  data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (data.hIcon == nullptr)
    data.hIcon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
  copy_into(data.szTip, state->tip);
  copy_into(data.szInfoTitle, wide(title));
  copy_into(data.szInfo, wide(body));
  data.dwInfoFlags = NIIF_INFO;
  if (!state->icon_added) {
    state->icon_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  } else if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
    // The taskbar was restarted since: the icon is gone, add it again.
    state->icon_added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  }
}

void DesktopNotifier::Sender::idle() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

}  // namespace platform
