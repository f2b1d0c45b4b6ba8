#pragma once

#include "packages/zonextindex.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

// What the decoding tasks of one rebuilt file share.
struct ZONextRebuildState
{
    QString indexPath;
    QString temporaryPath;
    const std::atomic<bool> *cancel = nullptr;
    std::shared_mutex fileLock; // readers parse containers, one writer writes samples
    std::mutex errorMutex;
    QStringList errors;

    void record(const QString &message)
    {
        std::lock_guard lock(errorMutex);
        errors.append(message);
    }
};

// Decodes the source of one index entry, through its own handle on the index file, and writes
// its frames into the data of the entry's sample container in the temporary file (scrambled by
// their place in the container when the entry says so). The source must match the container
// in channels and sample width and fit its data. Returns the bytes written, 0 when the
// install was cancelled, −1 after recording a message in the shared error list. Errors of the
// sample readers are thrown (std::runtime_error).
std::int64_t uncompressEntry(const ZONextIndexEntry &entry, ZONextRebuildState &state);
