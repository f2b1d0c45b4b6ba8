// Stands in for a setup or uninstaller of the maker's software in tests.
//
// Appends one line to the record file ($ORV_SETUP_RECORD, else $ORVANE_ROOT/setup-record.txt):
// its arguments (without the program name), separated by tabs. Then acts on its arguments:
// "/EXIT=n" exits with n, "/SLEEP=ms" waits that long first, "/CRASH" aborts. The same words
// without "/" as names of the folder of a "/VST64DIR=" switch do the same (a setup run by the
// install helper gets a setup's switches alone). Without either, $ORV_SETUP_STUB_EXIT gives
// the exit code.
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
    const auto act = [&](const std::string &word) {
        if (word.rfind("/EXIT=", 0) == 0)
            exitCode = std::atoi(word.c_str() + 6);
        else if (word.rfind("/SLEEP=", 0) == 0)
            sleepMs = std::atol(word.c_str() + 7);
        else if (word == "/CRASH")
            crash = true;
    };
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += '\t';
        line += argv[i];
        const std::string argument = argv[i];
        if (argument.rfind("/VST64DIR=", 0) == 0) {
            // Each folder name of the path, read as a switch.
            std::string path = argument.substr(10);
            for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
                const std::size_t end = path.find_first_of("/\"", slash + 1);
                act("/" + path.substr(slash + 1, end == std::string::npos ? std::string::npos : end - slash - 1));
            }
        } else {
            act(argument);
        }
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
