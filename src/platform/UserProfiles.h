#pragma once
// The user accounts of this computer that have a profile (home folder):
// accounts with a user id of 1000 or more (except "nobody") whose home folder
// exists.

#include <string>
#include <vector>

struct UserAccount {
    std::string name;
    std::string home;
};

// Every normal account from the password database, in its order, with its
// home folder as stored (may be empty). Existence is not checked here.
std::vector<UserAccount> EnumerateUserAccounts();

// True for a normal account's user id (1000 or more, not 65534).
bool IsNormalUserId(unsigned uid);
