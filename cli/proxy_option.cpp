#include "cli/proxy_option.h"

#include <stdexcept>

#include "net/proxy.h"

std::string apply_proxy_option(const Args& args) {
  proxy::ProxyChoice choice;
  if (const auto text = args.option("proxy")) {
    if (text->empty()) throw std::invalid_argument("--proxy needs a proxy URL or \"none\"");
    choice = proxy::parse_proxy_choice(*text);
  }
  // An unsupported proxy in the environment is reported now, not at the first request.
  const proxy::ActiveProxy active = proxy::resolve_proxy(choice);
  proxy::set_process_proxy(choice);
  if (active.url.empty()) return "";
  return "through proxy " + proxy::shown_proxy(active.url) + " (" + active.source + ")";
}
