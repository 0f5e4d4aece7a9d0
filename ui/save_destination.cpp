/*
 * Settles a save's destination: a default-constructed one on Windows, elsewhere what Locate()
 * returns, asking the player only if that is a Choice.
 */
#include "save_destination.h"

#ifndef _WIN32
#include "prefix/locate.h"
#include "prefix_chooser.h"

#include <variant>
#endif

namespace furnelle {

#ifdef _WIN32

std::optional<profile::Destination> WhereTheSaveGoes(QWidget * /*window: nothing to ask*/)
{
    return profile::Destination{};
}

#else

std::optional<profile::Destination> WhereTheSaveGoes(QWidget *window)
{
    std::variant<profile::Destination, profile::prefix::Choice> located = profile::prefix::Locate();
    if (const auto *destination = std::get_if<profile::Destination>(&located))
        return *destination;
    // Only the Choice alternative is left here, so std::get cannot throw.
    return ChoosePrefix(window, std::get<profile::prefix::Choice>(located));
}

#endif

} // namespace furnelle
