/*
 * Reads the installed games out of Lutris's SQLite database, opened read-only, into plain structs.
 * The result is all or nothing: a failure to open, prepare or step gives none, while a database
 * with no installed games gives an empty list. Owning pointers close the statement and the
 * connection on every way out.
 */
#include "lutris_database.h"

#include <sqlite3.h>

#include <memory>

namespace profile::wine {

namespace {

struct CloseDatabase {
    void operator()(sqlite3 *database) const { sqlite3_close_v2(database); }
};
struct FinishStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};

std::string Column(sqlite3_stmt *statement, int column)
{
    // A NULL column comes back as a null pointer, which std::string must not be built from. The
    // text is copied at once because SQLite may free it at the next step.
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char *>(text) : std::string();
}

} // namespace

std::optional<std::vector<LutrisDatabaseGame>> ReadLutrisDatabase(const std::filesystem::path &file)
{
    sqlite3 *opened = nullptr;
    const int status = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // Owned before the status is checked, since SQLite usually hands out a handle that needs
    // closing even when opening fails.
    const std::unique_ptr<sqlite3, CloseDatabase> database(opened);
    if (status != SQLITE_OK)
        return std::nullopt;
    // Lutris writes the database while it runs; a moment's wait, never a hang of the save.
    sqlite3_busy_timeout(database.get(), 200);

    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(database.get(),
                           "SELECT name, slug, runner, directory, configpath FROM games "
                           "WHERE installed = 1",
                           -1, &prepared, nullptr) != SQLITE_OK)
        return std::nullopt;
    // Declared after the connection, so it is finalized before the connection closes.
    const std::unique_ptr<sqlite3_stmt, FinishStatement> statement(prepared);
    std::vector<LutrisDatabaseGame> games;
    for (;;) {
        const int step = sqlite3_step(statement.get());
        if (step == SQLITE_DONE)
            return games;
        // This includes a database still locked after the wait; the rows read so far are dropped.
        if (step != SQLITE_ROW)
            return std::nullopt;
        games.push_back({Column(statement.get(), 0), Column(statement.get(), 1),
                         Column(statement.get(), 2), Column(statement.get(), 3),
                         Column(statement.get(), 4)});
    }
}

} // namespace profile::wine
