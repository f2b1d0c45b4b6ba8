#pragma once

#include <stdexcept>

// Raised while a package descriptor is read: code 1 for a malformed descriptor (the message
// names what is wrong), code 2 for a descriptor format newer than this program reads.
class LibraryInstallerException : public std::runtime_error
{
public:
    LibraryInstallerException(int code, const char *message)
        : std::runtime_error(message)
        , m_code(code)
    {}

    int code() const noexcept { return m_code; }

private:
    int m_code;
};
