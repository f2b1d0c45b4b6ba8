#pragma once

#include "common/transport/localconnection.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// Keeps what a connection reports on its reader thread, for a test thread to wait on.
struct TransportRecorder
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<xqj::common::transport::Bytes> packets;
    std::vector<xqj::common::transport::DisconnectReason> disconnects;

    xqj::common::transport::Callbacks callbacks()
    {
        xqj::common::transport::Callbacks c;
        c.onPacket = [this](xqj::common::transport::Bytes packet) {
            std::lock_guard lock(mutex);
            packets.push_back(std::move(packet));
            changed.notify_all();
        };
        c.onDisconnect = [this](xqj::common::transport::DisconnectReason reason) {
            std::lock_guard lock(mutex);
            disconnects.push_back(reason);
            changed.notify_all();
        };
        return c;
    }

    // Waits (at most 20 s) until the condition holds; it is evaluated under the mutex.
    bool waitFor(const std::function<bool()> &condition)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), condition);
    }

    std::size_t packetCount()
    {
        std::lock_guard lock(mutex);
        return packets.size();
    }

    std::vector<xqj::common::transport::DisconnectReason> disconnectsNow()
    {
        std::lock_guard lock(mutex);
        return disconnects;
    }
};
