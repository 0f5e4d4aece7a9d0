#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace profile::prefix {

// A game of Lutris's pga.db (SQLite), table "games".
struct LutrisDatabaseGame {
    std::string name;
    std::string slug;
    std::string runner;
    std::string directory;  // its folder, which a relative "exe:" is relative to
    std::string configpath; // its games/<configpath>.yml
};

// The installed games of the database, opened read-only and immutable (nothing is made or
// changed beside it); none when it cannot be read as one (missing, not a regular file, not
// SQLite, or without that table).
std::optional<std::vector<LutrisDatabaseGame>>
ReadLutrisDatabase(const std::filesystem::path &file);

} // namespace profile::prefix
