#pragma once

#include <QString>

#include <memory>

namespace spdlog {
class logger;
namespace sinks {
class sink;
}
} // namespace spdlog

namespace app {

// The program's data folder in the roaming application data: ".../XQJ/Orvane Raduziver",
// home of the log and the crash reports. Empty when the roaming folder is unknown (never a
// folder at the file-system root).
QString programDataFolder();

// Leaves only critical messages of Qt's own categories and says so on standard error.
void filterQtLogging();

// The log that setUpLogging made; the logging registry keeps the logger alive on its own.
struct Logging
{
    std::shared_ptr<spdlog::sinks::sink> sink;
    std::shared_ptr<spdlog::logger> logger;
};

// Makes the logger "orvasst" the default logger: "log.txt" in folder, rotated at 5 MiB with
// 3 older files kept, level info, or debug when the file debugMarker exists; flushed every
// 60 s. The folder is created when missing. Without a usable folder the logger writes
// nowhere. Replaces an earlier "orvasst" logger.
Logging setUpLogging(const QString &folder, const QString &debugMarker);

} // namespace app
