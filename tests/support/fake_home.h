#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace furnelle::test {

// A home folder for one test, made in a scratch folder and removed after it. While it lives
// HOME points at it and WINEPREFIX and the XDG base folders are unset, so that a save looks for
// the game's prefix where it would in a player's home.
class FakeHome {
public:
    FakeHome();
    ~FakeHome();

    FakeHome(const FakeHome &) = delete;
    FakeHome &operator=(const FakeHome &) = delete;

    const std::filesystem::path &path() const { return path_; }

    // A real prefix at `relative`, copied from the one `wineboot --init` made.
    std::filesystem::path addPrefix(const std::string &relative) const;
    // A file at `relative` holding `text`, its folders made as needed.
    void writeFile(const std::string &relative, const std::string &text) const;
    // A FIFO at `relative`, its folders made as needed: a reader that opens it without
    // O_NONBLOCK waits for a writer that never comes.
    void addFifo(const std::string &relative) const;

    // Every entry under the home, with the identity, size and time of change of each file, to
    // tell what a save wrote. Unreadable folders are listed without their contents.
    std::map<std::string, std::string> listing() const;

private:
    std::filesystem::path path_;
    std::map<std::string, std::optional<std::string>> saved_environment_;
};

} // namespace furnelle::test
