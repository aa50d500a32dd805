// The devnet's chain on disk: one JSON file replaced atomically on every save.
#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The parsed file, or nothing when it does not exist. Throws std::runtime_error when it exists but
// cannot be read or is not JSON: a damaged chain is reported, never silently replaced.
std::optional<nlohmann::json> read_state_file(const std::string& path);

// Writes a new file beside `path`, syncs it and renames it over `path`, so that a crash leaves
// either the old chain or the new one. Owner-only. Throws std::runtime_error on failure.
void write_state_file(const std::string& path, const nlohmann::json& state);
