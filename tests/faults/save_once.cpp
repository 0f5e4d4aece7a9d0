// One save through the real commands, in its own process, so that a test can kill it, race it or
// run it as another user. The prefix comes from WINEPREFIX, as for the program itself.
//
//   furnelle_save_once [--ready] [--repeat N] name PLAYER TEXT
//   furnelle_save_once [--ready] [--repeat N] server TEXT
//   furnelle_save_once [--ready] [--repeat N] fur PLAYER BO1 BO2 BO3 BO4
//
// --ready writes one byte to file descriptor 3 just before the first save, so that a test can
// time a kill from the moment the save starts rather than from the program's start; with --go
// it then waits for a byte back on that descriptor (a socket), so that the test picks the moment
// the save starts. --repeat saves N times, with "{i}" in the texts replaced by 1 to N. A failure
// prints its message and exits with 1.
#include "prefix/locate.h"
#include "save_commands.h"
#include "utf16.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using profile::Utf8ToUtf16;

std::string WithCounter(std::string text, int counter)
{
    for (std::size_t at = text.find("{i}"); at != std::string::npos; at = text.find("{i}", at))
        text.replace(at, 3, std::to_string(counter));
    return text;
}

profile::PlayerChecks OnePlayer(const std::string &digit)
{
    profile::PlayerChecks checks{};
    checks.at(static_cast<std::size_t>(std::stoi(digit))) = true;
    return checks;
}

void SaveOnce(const std::vector<std::string> &args)
{
    const std::string &command = args.at(0);
    // Looked for at each save, as the window does; with WINEPREFIX set it is that prefix.
    const auto destination = std::get<profile::Destination>(profile::prefix::Locate());
    if (command == "name") {
        profile::SaveName(destination, OnePlayer(args.at(1)), Utf8ToUtf16(args.at(2)));
    } else if (command == "server") {
        profile::SaveServer(destination, Utf8ToUtf16(args.at(1)));
    } else if (command == "fur") {
        profile::SaveFur(destination, OnePlayer(args.at(1)),
                         {Utf8ToUtf16(args.at(2)), Utf8ToUtf16(args.at(3)), Utf8ToUtf16(args.at(4)),
                          Utf8ToUtf16(args.at(5))});
    } else {
        throw std::invalid_argument("unknown command " + command);
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool ready = false;
    bool go = false;
    int repeat = 1;
    while (!args.empty() && args.front().starts_with("--")) {
        if (args.front() == "--ready") {
            ready = true;
            args.erase(args.begin());
        } else if (args.front() == "--go") {
            go = true;
            args.erase(args.begin());
        } else if (args.front() == "--repeat" && args.size() > 1) {
            repeat = std::stoi(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else {
            std::fprintf(stderr, "unknown option %s\n", args.front().c_str());
            return 2;
        }
    }
    try {
        if (ready && write(3, "R", 1) != 1)
            throw std::runtime_error("cannot signal readiness on descriptor 3");
        char byte = 0;
        if (go && read(3, &byte, 1) != 1)
            throw std::runtime_error("no signal to go on descriptor 3");
        for (int i = 1; i <= repeat; ++i) {
            std::vector<std::string> round = args;
            for (std::string &arg : round)
                arg = WithCounter(arg, i);
            SaveOnce(round);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
