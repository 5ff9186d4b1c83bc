// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "filtering/RegularFileOpening.h"
#include "support/TempDir.h"

// Every index reads its file by offset, so only a regular file may be opened; a fifo must be
// refused without waiting for a writer.
TEST(RegularFileOpening, OpensOnlyRegularFilesAndSaysWhyNot)
{
    TempDir dir;
    std::uint64_t size = 99;
    int error = 0;
    const int fd = OpenRegularFile(dir.Write("a.log", "one\ntwo\n"), size, error);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, 8u);
    ::close(fd);

    size = 99;
    const std::string fifo = (dir.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(OpenRegularFile(fifo, size, error), -1);
    EXPECT_EQ(error, EINVAL);
    EXPECT_EQ(OpenRegularFile(dir.Path().string(), size, error), -1);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(OpenRegularFile((dir.Path() / "missing").string(), size, error), -1);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(size, 99u);
}
