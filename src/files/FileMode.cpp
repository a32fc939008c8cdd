/*
 * Judges from a file's mode bits whether a user may write it, with isWriteProtected supplying the
 * effective user and groups of the running process.
 */
#include "FileMode.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileMode {

bool isWriteProtectedFor(const struct stat& st, uid_t user, gid_t group, const gid_t* otherGroups, int otherCount)
{
    // The first class that matches decides alone: an owner with mode 0464 counts as
    // write-protected although the group may write.
    if (st.st_uid == user) {
        return (st.st_mode & S_IWUSR) == 0;
    }
    const bool inGroup =
        st.st_gid == group || std::find(otherGroups, otherGroups + otherCount, st.st_gid) != otherGroups + otherCount;
    if (inGroup) {
        return (st.st_mode & S_IWGRP) == 0;
    }
    return (st.st_mode & S_IWOTH) == 0;
}

bool isWriteProtected(const struct stat& st)
{
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    // With a size of 0 getgroups would only report the count again and fill nothing, so an empty
    // list skips the call.
    const int count = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    return isWriteProtectedFor(st, ::geteuid(), ::getegid(), groups.data(), std::max(count, 0));
}

} // namespace FileMode
