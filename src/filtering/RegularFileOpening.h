// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Opens a file for reading only if it is a regular file, and gives its size. A directory is
// refused with EISDIR, and a pipe, device or socket with EINVAL: the indexes read by offset,
// and an open that could block on a fifo would hold the thread that asked. Returns the
// descriptor, which the caller closes, or -1 with the reason in error.
int OpenRegularFile(const std::string& path, std::uint64_t& size, int& error);
