/*
 * Finds the bottles of one Bottles installation and whether each lists the game.
 * ReadBottlesRecords reads data.yml first, because that decides which folders are listed, then
 * follows each entry to where the bottle is and appends a prefix for it. The parsers are handed to
 * ReadFile as callbacks and return nothing when the YAML does not load as a map.
 */
#include "bottles.h"

#include "py_yaml.h"

#include <algorithm>

namespace profile::prefix {

namespace fs = std::filesystem;

std::optional<std::string> ParseBottlesCustomPath(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? YamlText(*root, "custom_bottles_path") : std::nullopt;
}

std::optional<std::string> ParseBottlesPlaceholder(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    return root ? YamlText(*root, "Path") : std::nullopt;
}

std::optional<std::vector<std::string>> ParseBottleProgramFiles(std::string_view yaml)
{
    PyYaml reader;
    const std::optional<YamlPairs> root = LoadYamlMap(yaml, reader);
    if (!root)
        return std::nullopt;
    const std::optional<YamlPairs> programs = YamlSection(*root, "External_Programs", reader);
    if (!programs)
        return std::nullopt;
    std::vector<std::string> files;
    for (const auto &[id, entry] : *programs) {
        // One program that does not read as a map, or whose texts cannot be had, rejects the whole
        // list instead of leaving it partial.
        const std::optional<YamlPairs> program = reader.Map(entry);
        if (!program)
            return std::nullopt;
        for (const char *key : {"executable", "path"}) {
            std::optional<std::string> file = YamlText(*program, key);
            if (!file)
                return std::nullopt;
            // An "executable" of "a.exe" with an empty "path" adds one file, not two.
            if (!file->empty())
                files.push_back(std::move(*file));
        }
    }
    return files;
}

void ReadBottlesRecords(const LauncherPlace &place, LauncherRecords &out)
{
    const fs::path &data = place.folder;
    const std::string &launcher = place.launcher;
    std::string buffer;
    std::vector<fs::path> folders;
    if (const fs::path file = data / "data.yml"; Exists(file)) {
        const std::optional<std::string> custom =
            ReadFile(file, buffer, out, ParseBottlesCustomPath);
        // A custom path equal to the default folder is left out, since that folder is added below
        // and its bottles would be recorded twice.
        if (custom && !custom->empty() && fs::path(*custom) != data / "bottles")
            folders.emplace_back(*custom);
    }
    folders.push_back(data / "bottles");
    for (const fs::path &folder : folders) {
        const Folder listing(AT_FDCWD, folder.string());
        for (const std::string &name : Entries(listing, "", true)) {
            fs::path bottle = folder / name;
            if (Exists(bottle / "placeholder.yml")) {
                // The path named here replaces the entry, so bottle.yml is looked for there.
                // Without a path there is no prefix to record.
                const std::optional<std::string> path =
                    ReadFile(bottle / "placeholder.yml", buffer, out, ParseBottlesPlaceholder);
                if (!path || path->empty())
                    continue;
                bottle = *path;
            }
            // Stays false when bottle.yml is absent or cannot be parsed; the bottle is recorded
            // all the same.
            bool names_game = false;
            if (const fs::path file = bottle / "bottle.yml"; Exists(file)) {
                if (auto programs = ReadFile(file, buffer, out, ParseBottleProgramFiles))
                    names_game = std::ranges::any_of(*programs, [](const std::string &program) {
                        return IsGameProgram(program);
                    });
            }
            out.prefixes.push_back({launcher, bottle, names_game});
        }
    }
}

} // namespace profile::prefix
