// A file's identity: read from a path or a status, and whether an open
// descriptor is still the file a path names.

#include "platform/FileIdentity.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The identity read through the path must equal the one built from an lstat of the same file,
// including size, inode and device, and a missing path makes the read report failure.
TEST(FileIdentityTest, PathAndStatusGiveTheSameIdentity)
{
    TempDir dir;
    const std::string path = dir.str() + "/a.txt";
    WriteFile(path, "12345");
    FileIdentity read;
    ASSERT_TRUE(ReadFileIdentity(path, read));
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(FileIdentityOf(info), read);
    EXPECT_EQ(read.size, 5u);
    EXPECT_EQ(read.inode, static_cast<uint64_t>(info.st_ino));
    EXPECT_EQ(read.device, static_cast<uint64_t>(info.st_dev));
    FileIdentity none;
    EXPECT_FALSE(ReadFileIdentity(dir.str() + "/missing", none));
}

TEST(FileIdentityTest, ADescriptorIsTheFileAtItsPathUntilReplacedOrRemoved)
{
    TempDir dir;
    const std::string path = dir.str() + "/a.txt";
    const std::string other = dir.str() + "/b.txt";
    WriteFile(path, "a");
    WriteFile(other, "b");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(DescriptorIsFileAt(fd, path));
    EXPECT_FALSE(DescriptorIsFileAt(fd, other));
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0); // replaced under the same name
    // The name now leads to the other file while fd still holds the first one, so matching the
    // name alone is not enough.
    EXPECT_FALSE(DescriptorIsFileAt(fd, path));
    ASSERT_EQ(::unlink(path.c_str()), 0);
    // Once nothing is at the path, the check gives false, and an invalid descriptor such as -1
    // gives false as well.
    EXPECT_FALSE(DescriptorIsFileAt(fd, path));
    ::close(fd);
    EXPECT_FALSE(DescriptorIsFileAt(-1, path));
}
