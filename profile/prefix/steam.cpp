#include "steam.h"

#include "steam_vdf.h"

#include <sys/stat.h>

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
            for (const SteamShortcut &shortcut : *shortcuts) {
                if (!IsGameProgram(shortcut.exe) && !NamesGame(shortcut.name))
                    continue;
                const std::string app = std::to_string(shortcut.app_id);
                out_.prefixes.push_back({place_.launcher,
                                         library_of(app) / "steamapps/compatdata" / app / "pfx",
                                         true, false});
            }
        });
    }

    const LauncherPlace &place_;
    LauncherRecords &out_;
    std::string buffer_;
};

} // namespace

void ReadSteamRecords(const LauncherPlace &place, LauncherRecords &out)
{
    SteamReader(place, out).Read();
}

} // namespace profile::prefix
