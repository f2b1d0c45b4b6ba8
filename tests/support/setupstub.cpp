// Stands in for a setup or uninstaller of the maker's software in tests.
//
// Appends one line to the record file ($ORV_SETUP_RECORD, else $ORVANE_ROOT/setup-record.txt):
// its arguments (without the program name), separated by tabs. Then acts on its arguments:
// "/EXIT=n" exits with n, "/SLEEP=ms" waits that long first, "/CRASH" aborts. Without
// "/EXIT=", $ORV_SETUP_STUB_EXIT gives the exit code (for setups whose switches are fixed).
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char **argv)
{
    std::string line;
    const char *exitVariable = std::getenv("ORV_SETUP_STUB_EXIT");
    int exitCode = exitVariable ? std::atoi(exitVariable) : 0;
    long sleepMs = 0;
    bool crash = false;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += '\t';
        line += argv[i];
        if (std::strncmp(argv[i], "/EXIT=", 6) == 0)
            exitCode = std::atoi(argv[i] + 6);
        else if (std::strncmp(argv[i], "/SLEEP=", 7) == 0)
            sleepMs = std::atol(argv[i] + 7);
        else if (std::strcmp(argv[i], "/CRASH") == 0)
            crash = true;
    }
    line += '\n';

    std::string record;
    if (const char *path = std::getenv("ORV_SETUP_RECORD"))
        record = path;
    else if (const char *root = std::getenv("ORVANE_ROOT"))
        record = std::string(root) + "/setup-record.txt";
    if (!record.empty()) {
        const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    if (sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    if (crash)
        std::abort();
    return exitCode;
}
