/*
 * Swaps the default spdlog logger for one that writes into a memory sink, and puts the former
 * logger back on destruction. Captures must therefore end in reverse order of their creation.
 */
#include "tests/support/logcapture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <vector>

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex>
{
    std::vector<std::string> lines;

    int count(const std::string &text)
    {
        // The base sink holds this same mutex while it calls sink_it_, so counting is safe against
        // logging threads.
        std::lock_guard lock(mutex_);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string &line) { return line.find(text) != std::string::npos; }));
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lines.clear();
    }

protected:
    void sink_it_(const spdlog::details::log_msg &message) override
    {
        // The payload is a view into the logger's buffer, hence the copy.
        lines.emplace_back(message.payload.begin(), message.payload.end());
    }
    void flush_() override {}
};

LogCapture::LogCapture()
    : m_sink(std::make_shared<Sink>())
    , m_previous(spdlog::default_logger())
{
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", m_sink));
}

LogCapture::~LogCapture()
{
    spdlog::set_default_logger(std::static_pointer_cast<spdlog::logger>(m_previous));
}

int LogCapture::count(const std::string &text) const
{
    return m_sink->count(text);
}

void LogCapture::clear()
{
    m_sink->clear();
}
