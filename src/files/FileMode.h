#pragma once

#include <sys/types.h>

struct stat;

// Permission checks made on a file's mode bits rather than left to the system's refusal, which the superuser
// never meets.
namespace FileMode {

// Whether the file's permission bits forbid this process's user to write it: the owner's bits when the user
// owns it, the group's when one of the user's groups does, the others' otherwise. The superuser is judged by
// the same bits, so a file the operator made read-only stays read-only for every user.
bool isWriteProtected(const struct stat& st);

// The same rule for a given user and group list (the file's owner and group, and its mode, from st).
bool isWriteProtectedFor(const struct stat& st, uid_t user, gid_t group, const gid_t* otherGroups, int otherCount);

} // namespace FileMode
