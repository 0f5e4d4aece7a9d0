#include "steam.h"

#include "shell_assignments.h"
#include "steam_vdf.h"

#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>

namespace profile::prefix {

namespace fs = std::filesystem;

namespace {

// The names in a Steam library's steamapps/compatdata, listed once; and the libraries of a
// Steam folder, in its order, each with those names.
using CompatFolders = std::set<std::string, std::less<>>;
using Libraries = std::vector<std::pair<fs::path, CompatFolders>>;

bool IsWindowsProgram(std::string_view exe)
{
    while (!exe.empty() && (exe.back() == '"' || exe.back() == ' '))
        exe.remove_suffix(1);
    return std::ranges::any_of(
        std::initializer_list<std::string_view>{".exe", ".bat", ".msi", ".lnk"},
        [&](std::string_view end) {
            return exe.size() > end.size() &&
                   EqualsIgnoringCase(exe.substr(exe.size() - end.size()), end);
        });
}

class SteamReader {
public:
    SteamReader(const LauncherPlace &place, LauncherRecords &out)
        : place_(place)
        , out_(out)
    {
    }

    // Each Steam folder once: ~/.steam/steam links to the Steam folder, and every
    // libraryfolders.vdf names the Steam folder it is in among its libraries. A library that
    // another Steam folder named before is listed again for the games added by hand here, but
    // its prefixes are not named twice.
    void Read()
    {
        const Folder folder(AT_FDCWD, place_.folder.string());
        const std::optional<Identity> steam = IdentityOf(folder);
        if (!steam || !out_.read_folders.insert(*steam).second)
            return;
        std::set<Identity> here{*steam};
        Libraries libraries;
        libraries.emplace_back(place_.folder, Library(folder, place_.folder, true));
        const std::string vdf = "steamapps/libraryfolders.vdf";
        if (const auto named =
                ReadFile(folder.Fd(), place_.folder, vdf, buffer_, out_, SteamLibraryFolders)) {
            for (const std::string &named_library : *named) {
                if (!named_library.starts_with('/'))
                    continue;
                const Folder library(AT_FDCWD, named_library);
                const std::optional<Identity> identity = IdentityOf(library);
                if (!identity || !here.insert(*identity).second)
                    continue;
                const bool first = out_.read_folders.insert(*identity).second;
                libraries.emplace_back(named_library, Library(library, named_library, first));
            }
        }
        GamesAddedByHand(folder, libraries);
    }

private:
    using Identity = std::pair<dev_t, ino_t>;

    static std::optional<Identity> IdentityOf(const Folder &folder)
    {
        struct stat info {};
        if (!folder || fstat(folder.Fd(), &info) != 0)
            return std::nullopt;
        return Identity{info.st_dev, info.st_ino};
    }

    // A library's compatdata: the prefixes in it that are not of an app Steam installed, and the
    // names of all of them. An app Steam installed has its appmanifest beside its compatdata
    // folder, whose prefix Steam made for that app alone; Steam's own compatdata/0 is where it
    // pre-caches shaders. The game is not one of Steam's apps: it comes to Steam as a game added
    // by hand, read from shortcuts.vdf below.
    CompatFolders Library(const Folder &folder, const fs::path &path, bool name_prefixes)
    {
        std::set<std::string, std::less<>> apps{"0"};
        Folder(folder.Fd(), "steamapps").ForEach([&](const std::string &name, unsigned char) {
            if (name.starts_with("appmanifest_") && name.ends_with(".acf"))
                apps.insert(name.substr(12, name.size() - 16));
        });
        CompatFolders names;
        const fs::path compatdata = path / "steamapps/compatdata";
        Folder(folder.Fd(), "steamapps/compatdata")
            .ForEach([&](const std::string &name, unsigned char type) {
                if (!MayBeDirectory(type))
                    return;
                names.insert(name);
                if (name_prefixes && !apps.contains(name))
                    out_.prefixes.push_back(
                        {place_.launcher, compatdata / name / "pfx", false, false});
            });
        return names;
    }

    // Games added to Steam by hand, each with its prefix in the compatdata folder of one of
    // the libraries (the first that has it; the Steam folder's when none does yet). Each
    // library's compatdata was listed once, so that the cost grows with the records' size, not
    // with libraries times games.
    void GamesAddedByHand(const Folder &steam, const Libraries &libraries)
    {
        std::map<std::string_view, const fs::path *> first_library;
        const auto library_of = [&](const std::string &app) -> const fs::path & {
            if (first_library.empty()) {
                for (const auto &[library, compat] : libraries) {
                    for (const std::string &name : compat)
                        first_library.try_emplace(name, &library);
                }
            }
            const auto it = first_library.find(app);
            return it == first_library.end() ? place_.folder : *it->second;
        };
        Folder(steam.Fd(), "userdata").ForEach([&](const std::string &user, unsigned char type) {
            if (!MayBeDirectory(type))
                return;
            const std::string file = "userdata/" + user + "/config/shortcuts.vdf";
            const auto shortcuts =
                ReadFile(steam.Fd(), place_.folder, file, buffer_, out_, SteamShortcuts);
            if (!shortcuts)
                return;
            for (const SteamShortcut &shortcut : *shortcuts)
                GameAddedByHand(shortcut, library_of, steam);
        });
    }

    // The compatibility tools chosen in the Steam folder's config/config.vdf, read once.
    const std::map<std::string, std::string> &CompatTools(const Folder &steam)
    {
        if (!compat_tools_) {
            compat_tools_ = ReadFile(steam.Fd(), place_.folder, "config/config.vdf", buffer_, out_,
                                     SteamCompatTools)
                                .value_or(std::map<std::string, std::string>());
        }
        return *compat_tools_;
    }

    // Where a game added by hand runs. Proton runs it only when a tool is chosen for it (its
    // id in CompatToolMapping: Steam Play's choice for all other titles, entry "0", is for
    // Steam's own apps), in STEAM_COMPAT_DATA_PATH's "pfx", which Steam sets to its compatdata
    // folder unless the launch options set it; Proton sets WINEPREFIX itself (its script's
    // init_session). Without a tool a Windows program may still have run with one chosen
    // before, in that compatdata, if its prefix is there; Wine run by hand takes WINEPREFIX, else
    // ~/.wine; any other program (Heroic's or Lutris's "Add to Steam": flatpak run ..., lutris
    // lutris:rungameid/3) starts another launcher, whose own records name the prefix.
    template <typename LibraryOf>
    void GameAddedByHand(const SteamShortcut &shortcut, LibraryOf &&library_of, const Folder &steam)
    {
        const std::optional<std::vector<ShellWord>> words =
            ShellWords(shortcut.launch_options, &place_.home);
        const bool names_game = IsGameProgram(shortcut.exe) || NamesGame(shortcut.name) ||
                                (words && std::ranges::any_of(*words, [](const ShellWord &word) {
                                     return IsGameProgram(word.text);
                                 }));
        if (!names_game)
            return;
        const std::string app = std::to_string(shortcut.app_id);
        const auto tool = CompatTools(steam).find(app);
        const bool proton = tool != CompatTools(steam).end() && !tool->second.empty();
        const LaunchEnvironment environment = ReadLaunchOptions(
            shortcut.launch_options, place_.home, {"STEAM_COMPAT_DATA_PATH", "WINEPREFIX"});
        const std::string variable = proton ? "STEAM_COMPAT_DATA_PATH" : "WINEPREFIX";
        const auto unsure = [&] {
            out_.unplaced.push_back(place_.launcher + " lists the game as \"" + shortcut.name +
                                    "\" with launch options that set " + variable +
                                    " in a way Furnelle cannot follow: " + shortcut.launch_options);
        };
        if (environment.unsure.contains(variable))
            return unsure();
        const auto set = environment.set.find(variable);
        if (proton) {
            const fs::path compat = set != environment.set.end()
                                        ? fs::path(set->second)
                                        : library_of(app) / "steamapps/compatdata" / app;
            out_.prefixes.push_back({place_.launcher, compat / "pfx", true, false});
        } else if (set != environment.set.end()) {
            out_.prefixes.push_back({place_.launcher, set->second, true, false});
        } else if (IsWineProgram(shortcut.exe)) {
            out_.prefixes.push_back({place_.launcher, place_.home / ".wine", true, false});
        } else if (IsWindowsProgram(shortcut.exe)) {
            // Without a tool Steam runs the program itself, and makes no prefix for it until the
            // player chooses one: starting the game alone will not.
            const fs::path prefix = library_of(app) / "steamapps/compatdata" / app / "pfx";
            if (Exists(prefix / "user.reg"))
                out_.prefixes.push_back({place_.launcher, prefix, true, false});
            else
                out_.unplaced.push_back(
                    place_.launcher + " lists the game with the prefix " + prefix.string() +
                    ", which has no user.reg yet, and no compatibility tool is chosen for it, so "
                    "Steam starts it without Proton and will not make that prefix: choose Proton "
                    "in the game's Properties, Compatibility, then start the game once");
        }
    }

    const LauncherPlace &place_;
    LauncherRecords &out_;
    std::string buffer_;
    std::optional<std::map<std::string, std::string>> compat_tools_;
};

} // namespace

void ReadSteamRecords(const LauncherPlace &place, LauncherRecords &out)
{
    SteamReader(place, out).Read();
}

} // namespace profile::prefix
