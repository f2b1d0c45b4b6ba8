#pragma once

#include <memory>
#include <string>

// Collects the lines of the program's logger (the default spdlog logger) while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // How many lines collected so far contain the text.
    int count(const std::string &text) const;
    void clear();

private:
    struct Sink;
    std::shared_ptr<Sink> m_sink;
    std::shared_ptr<void> m_previous;
};
