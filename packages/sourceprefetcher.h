#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Keeps the disk busy ahead of a copy that reads many files one after the other. A thread of
// its own asks the system to read the sources up to a window of bytes ahead of the copy's
// position, across file boundaries, so that reading the next files (their folder entries and
// inodes too) overlaps writing and checking the current one and the copy seldom waits for the
// disk. Only a hint: the copy opens and reads its files itself, and a file that cannot be
// opened here is left for the copy to report in its turn.
class SourcePrefetcher
{
public:
    struct Source
    {
        std::string path;
        std::int64_t size = 0; // expected size; only decides how far to look ahead
    };

    explicit SourcePrefetcher(std::vector<Source> sources, std::int64_t window = std::int64_t(64) << 20,
                              std::size_t maxFilesAhead = 128);
    ~SourcePrefetcher();
    SourcePrefetcher(const SourcePrefetcher &) = delete;
    SourcePrefetcher &operator=(const SourcePrefetcher &) = delete;

    // The copy of source `index` has reached `offset`.
    void advance(std::size_t index, std::int64_t offset);

private:
    void run();

    const std::vector<Source> m_sources;
    std::vector<std::int64_t> m_starts; // bytes before each source
    const std::int64_t m_window;
    const std::size_t m_maxFilesAhead;

    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::size_t m_index = 0;     // the copy's position
    std::int64_t m_position = 0; // in bytes from the first source
    bool m_quit = false;
    std::thread m_thread;
};
