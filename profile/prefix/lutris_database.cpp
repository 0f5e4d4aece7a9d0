#include "lutris_database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>

namespace profile::prefix {

namespace {

struct CloseDatabase {
    void operator()(sqlite3 *database) const { sqlite3_close_v2(database); }
};
struct FinishStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

std::string Column(sqlite3_stmt *statement, int column)
{
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : std::string();
}

// The file as an SQLite URI that opens it read-only and immutable: SQLite then takes no lock
// and opens no journal, -wal or -shm beside it, so that nothing in Lutris's folder is made or
// changed and a FIFO there is never waited on. Lutris keeps pga.db in SQLite's default rollback
// mode, whose journal holds nothing a reader needs once Lutris's write is done.
std::string ImmutableUri(const std::filesystem::path &file)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : file.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' ||
                           byte == '_' || byte == '.' || byte == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

} // namespace

std::optional<std::vector<LutrisDatabaseGame>> ReadLutrisDatabase(const std::filesystem::path &file)
{
    // SQLite opens the file without O_NONBLOCK: a FIFO or a device there would hang the save.
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(ImmutableUri(file).c_str(), &opened,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    const std::unique_ptr<sqlite3, CloseDatabase> database(opened);
    if (status != SQLITE_OK)
        return std::nullopt;

    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(database.get(),
                           "SELECT name, slug, runner, directory, configpath FROM games "
                           "WHERE installed = 1",
                           -1, &prepared, nullptr) != SQLITE_OK)
        return std::nullopt;
    const std::unique_ptr<sqlite3_stmt, FinishStatement> statement(prepared);
    std::vector<LutrisDatabaseGame> games;
    for (;;) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            return games;
        if (step != SQLITE_ROW)
            return std::nullopt;
        games.push_back({Column(statement.get(), 0), Column(statement.get(), 1),
                         Column(statement.get(), 2), Column(statement.get(), 3),
                         Column(statement.get(), 4)});
    }
}

} // namespace profile::prefix
