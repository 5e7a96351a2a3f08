#pragma once
// Runs a stretch of a test as an unprivileged user, so that permissions are checked as they are
// for ordinary users: the superuser takes the effective user id of "nobody" for the lifetime of
// the guard; anyone else is unprivileged already.
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

class unprivileged {
  public:
    unprivileged() {
        if (geteuid() != 0) return;
        const passwd* nobody = getpwnam("nobody");
        if (nobody && seteuid(nobody->pw_uid) == 0) switched_ = true;
    }
    ~unprivileged() {
        if (switched_ && seteuid(0) != 0) std::abort();
    }
    unprivileged(const unprivileged&) = delete;
    unprivileged& operator=(const unprivileged&) = delete;
    // False when the superuser could not become anyone else.
    static bool possible() { return geteuid() != 0 || getpwnam("nobody") != nullptr; }

  private:
    bool switched_ = false;
};
