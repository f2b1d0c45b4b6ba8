#pragma once

#include <QString>

// Crash reporting for the life of the object: construction sets it up (reports go to
// "sentry-db" in the program's data folder, with the log attached and the tags "systemId"
// and "product"); destruction shuts it down. Failures leave the program without crash
// reports and are not reported.
class CrashReporting
{
public:
    explicit CrashReporting(const QString &applicationName);
    ~CrashReporting();

    CrashReporting(const CrashReporting &) = delete;
    CrashReporting &operator=(const CrashReporting &) = delete;

private:
    void initCrashReporting(const QString &applicationName);
};
