/*
 * A move-only holder in which -1 stands for "no descriptor".
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

// Owns a file descriptor and closes it once.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1)
        : m_fd(fd)
    {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    // release empties the source, so two objects do not close the same descriptor.
    UniqueFd(UniqueFd &&other) noexcept
        : m_fd(other.release())
    {}
    UniqueFd &operator=(UniqueFd &&other) noexcept
    {
        // Without this check, moving an object onto itself would close its own descriptor.
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }
    int get() const { return m_fd; }
    // The caller takes over closing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

} // namespace platform
