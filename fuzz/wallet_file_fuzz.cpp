// A wallet file unlocked with a password: the JSON object, then the encrypted PKCS#8 PEM block.
// Input: the password on the first line, the file's text after it.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "wallet/keys.h"
#include "wallet/wallet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [password, content] = fuzz::first_line_and_rest(data, size);
  try {
    const Wallet wallet = unlock_wallet_text(content, password);
    fuzz::check(wallet.key != nullptr, "an unlocked wallet has its key");
    fuzz::check(is_valid_address(wallet.address), "an unlocked wallet has a valid address",
                wallet.address);
    fuzz::check(wallet.public_key_hex.size() == 64, "64 hexadecimal digits of public key");
  } catch (const nlohmann::json::exception&) {  // not JSON, a member missing or mistyped
  } catch (const std::runtime_error&) {         // the documented unlock messages
  }
  return 0;
}
