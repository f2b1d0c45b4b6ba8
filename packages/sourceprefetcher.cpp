#include "packages/sourceprefetcher.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest piece asked for at once.
constexpr std::int64_t kPiece = std::int64_t(4) << 20;

} // namespace

SourcePrefetcher::SourcePrefetcher(std::vector<Source> sources, std::int64_t window, std::size_t maxFilesAhead)
    : m_sources(std::move(sources))
    , m_window(window)
    , m_maxFilesAhead(std::max<std::size_t>(maxFilesAhead, 1))
{
    m_starts.reserve(m_sources.size());
    std::int64_t total = 0;
    for (const Source &source : m_sources) {
        m_starts.push_back(total);
        total += std::max<std::int64_t>(source.size, 0);
    }
    try {
        m_thread = std::thread(&SourcePrefetcher::run, this);
    } catch (const std::system_error &) {
        // Without a thread the copy just reads as it goes.
    }
}

SourcePrefetcher::~SourcePrefetcher()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_moved.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SourcePrefetcher::advance(std::size_t index, std::int64_t offset)
{
    if (index >= m_sources.size())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_index = index;
        m_position = m_starts[index] + offset;
    }
    m_moved.notify_all();
}

void SourcePrefetcher::run()
{
    std::size_t file = 0;    // the look-ahead has reached this source ...
    std::int64_t offset = 0; // ... at this offset
    int fd = -1;
    const auto next = [&] {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        ++file;
        offset = 0;
    };
    while (file < m_sources.size()) {
        {
            std::unique_lock lock(m_mutex);
            m_moved.wait(lock, [&] {
                return m_quit || (m_starts[file] + offset < m_position + m_window && file < m_index + m_maxFilesAhead);
            });
            if (m_quit)
                break;
            // Behind the copy: skip what it has read already.
            if (file < m_index) {
                if (fd >= 0)
                    ::close(fd);
                fd = -1;
                file = m_index;
                offset = 0;
            }
            if (file == m_index)
                offset = std::max(offset, m_position - m_starts[file]);
        }
        const Source &source = m_sources[file];
        if (offset >= source.size) {
            next();
            continue;
        }
        if (fd < 0) {
            // Only regular files are read ahead: a pipe is never opened here (that would make
            // one more reader of it), nor waited for should it appear after the look.
            struct stat info;
            if (::stat(source.path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                fd = ::open(source.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
                    ::close(fd);
                    fd = -1;
                }
            }
        }
        if (fd < 0) {
            next();
            continue;
        }
        const std::int64_t length = std::min(kPiece, source.size - offset);
        ::posix_fadvise(fd, offset, length, POSIX_FADV_WILLNEED);
        offset += length;
    }
    if (fd >= 0)
        ::close(fd);
}
