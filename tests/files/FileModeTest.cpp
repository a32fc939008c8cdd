/*
 * Feeds FileMode::isWriteProtectedFor made-up stat data and checks that a single class of
 * permission bits decides: the owner's, else the group's, else the others'. No real file or user
 * is needed, since mode, ids and supplementary groups are all passed in.
 */
#include "FileMode.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(FileModeTest, TheBitsOfTheUsersClassDecide)
{
    constexpr uid_t owner = 1000;
    constexpr gid_t group = 100;
    // The file's group 100 stands second, and otherCount says how many entries count: 2 reaches
    // it, while 1 stops at 27 and leaves the user among the others.
    const gid_t otherGroups[] = {27, 100};
    struct Case
    {
        const char* what;
        mode_t mode;
        uid_t user;
        gid_t userGroup;
        int otherCount; // how many of otherGroups the user is in
        bool writeProtected;
    };
    // clang-format off
    const Case cases[] = {
        {"owner, writable",                    0644, owner, 5,     0, false},
        {"owner, read-only",                   0444, owner, 5,     0, true},
        {"owner bits rule the owner",          0466, owner, group, 0, true},
        {"group by primary group",             0464, 2000,  group, 0, false},
        {"group by a supplementary group",     0464, 2000,  5,     2, false},
        {"group member without the group bit", 0446, 2000,  group, 0, true},
        {"others",                             0446, 2000,  5,     1, false},
        {"others, read-only",                  0664, 2000,  5,     1, true},
        {"the superuser is judged by the bits", 0444, 0,    0,     0, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat st = {};
        st.st_mode = S_IFREG | c.mode;
        st.st_uid = owner;
        st.st_gid = group;
        EXPECT_EQ(FileMode::isWriteProtectedFor(st, c.user, c.userGroup, otherGroups, c.otherCount), c.writeProtected);
    }
}

} // namespace
