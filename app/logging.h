#pragma once

#include <QString>
#include <QtGlobal>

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

// Sends the warnings and errors of Qt's own categories (QML errors among them) to the
// program's log as well as to the handler that was installed before (standard error); their
// debug and info lines stay off. Returns that earlier handler, so that it can be put back.
QtMessageHandler routeQtMessagesToLog();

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
