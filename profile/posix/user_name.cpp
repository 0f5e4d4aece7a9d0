/*
 * Looks the uid up in the user database, falling back on its number.
 */
#include "user_name.h"

#include <pwd.h>

namespace profile::posix {

std::string UserName(uid_t uid)
{
    if (const passwd *entry = getpwuid(uid); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return "uid " + std::to_string(uid);
}

} // namespace profile::posix
