#pragma once
// Which certificate authorities an HTTPS request trusts.
//
// In production the only trust source is the bundle of public roots compiled into the
// program. Two deliberate seams exist beside it:
//   * tests replace the roots with their own test CA (replace_for_testing);
//   * the environment variable KORDAN_EXTRA_CA_FILE names one PEM file whose roots are
//     added, for private test networks such as a local devnet. Programs show when it is in
//     effect (extra_roots_in_effect) and check it at start-up (check_extra_roots), because a
//     file that cannot be used is an error, never silently ignored.
// The system's own certificate store is never consulted.
#include <optional>
#include <string>
#include <string_view>

namespace trust_roots {

inline constexpr const char* kExtraCaFileVariable = "KORDAN_EXTRA_CA_FILE";

// The compiled-in bundle: concatenated PEM certificate blocks, each ending in a newline.
std::string_view embedded_bundle();
std::size_t embedded_certificate_count();

// The PEM text handed to the TLS layer for one request: the compiled-in bundle (or the
// test roots), followed by the roots of KORDAN_EXTRA_CA_FILE when it is set.
// Throws std::runtime_error when KORDAN_EXTRA_CA_FILE names a file that cannot be read, is
// not a regular file, is larger than kMaxTrustRootFileBytes (net/small_file.h), is empty or
// holds no PEM certificate.
std::string active_bundle();

// The path named by KORDAN_EXTRA_CA_FILE, or nothing when the variable is unset or empty.
// Says only that extra roots were asked for; check_extra_roots says whether they are usable.
std::optional<std::string> extra_roots_in_effect();

// Throws std::runtime_error with a message for the user when KORDAN_EXTRA_CA_FILE names a
// file that active_bundle cannot use. Does nothing when unset.
void check_extra_roots();

// Tests only: trust exactly these PEM roots instead of the compiled-in bundle until
// restore_embedded() (extra roots from the environment are still added).
void replace_for_testing(std::string pem);
void restore_embedded();

}  // namespace trust_roots
