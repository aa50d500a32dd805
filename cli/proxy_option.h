// --proxy URL|none of the kordan-cli commands that talk to nodes (mine, balance, history, send).
#pragma once
#include <string>

#include "cli/args.h"

// Sets the proxy every request of this process goes through (net/proxy.h): the --proxy value, or
// without it the environment's https_proxy / all_proxy. Returns the line saying which proxy is
// in effect ("through proxy socks5h://127.0.0.1:9050 (--proxy)"), credentials hidden; "" when
// requests go straight to the nodes. Throws std::invalid_argument for an unsupported proxy,
// named or from the environment.
std::string apply_proxy_option(const Args& args);
