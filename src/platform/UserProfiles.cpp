/*
 * Lists the password database's normal accounts, those with a user id of 1000 or more other than
 * 65534, with their home folders.
 */
#include "platform/UserProfiles.h"

#include <mutex>
#include <pwd.h>

bool IsNormalUserId(unsigned uid)
{
    return uid >= 1000 && uid != 65534;
}

std::vector<UserAccount> EnumerateUserAccounts()
{
    // getpwent keeps one cursor per process.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<UserAccount> accounts;
    ::setpwent();
    while (struct passwd* entry = ::getpwent()) {
        if (!IsNormalUserId(entry->pw_uid) || !entry->pw_name)
            continue;
        accounts.push_back({entry->pw_name, entry->pw_dir ? entry->pw_dir : ""});
    }
    ::endpwent();
    return accounts;
}
