// SPDX-License-Identifier: GPL-3.0-or-later
#include "filtering/RegularFileOpening.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const std::string& path, std::uint64_t& size, int& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
    return fd;
}
