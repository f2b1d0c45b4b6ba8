// orv_seeder: seeds one torrent on loopback for the download tests and benchmarks.
//   orv_seeder TORRENT SAVE_PATH PORT
// Encryption is allowed (both levels), several connections per address are accepted (the
// downloader comes from the same address). Prints "ready" once the tracker has answered, then
// seeds until its standard input closes or it is killed.
#include "tests/support/swarm/loopbacksettings.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_flags.hpp>
#include <libtorrent/torrent_info.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace lt = libtorrent;

int main(int argc, char *argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: orv_seeder TORRENT SAVE_PATH PORT\n");
        return 2;
    }
    using sp = lt::settings_pack;
    lt::settings_pack pack = swarm::loopbackPack(argv[3]);
    // The loop below depends on the tracker category: tracker replies belong to it, and without
    // them "ready" would not be printed.
    pack.set_int(sp::alert_mask, lt::alert_category::status | lt::alert_category::error | lt::alert_category::tracker);
    // Minus one means no limit here, and fixed_slots_choker takes its slot count from
    // unchoke_slots_limit, so no peer waits for an unchoke slot.
    pack.set_int(sp::active_seeds, -1);
    pack.set_int(sp::active_limit, -1);
    pack.set_int(sp::unchoke_slots_limit, -1);
    pack.set_int(sp::choking_algorithm, sp::fixed_slots_choker);
    pack.set_int(sp::send_buffer_watermark, 8 * 1024 * 1024);
    pack.set_int(sp::send_buffer_low_watermark, 1024 * 1024);
    pack.set_int(sp::max_queued_disk_bytes, 16 * 1024 * 1024);
    pack.set_bool(sp::close_redundant_connections, false);
    lt::session session(std::move(pack));

    lt::error_code ec;
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(std::string(argv[1]), ec);
    if (ec) {
        std::fprintf(stderr, "orv_seeder: %s\n", ec.message().c_str());
        return 1;
    }
    params.save_path = argv[2];
    // Seed mode takes the files as complete without checking them first, so the content must lie
    // whole below SAVE_PATH.
    params.flags |= lt::torrent_flags::seed_mode;
    // Default parameters add a torrent paused and auto-managed. Both flags go: paused without
    // auto-management would leave it stopped.
    params.flags &= ~lt::torrent_flags::auto_managed;
    params.flags &= ~lt::torrent_flags::paused;
    session.add_torrent(std::move(params), ec);
    if (ec) {
        std::fprintf(stderr, "orv_seeder: %s\n", ec.message().c_str());
        return 1;
    }

    std::atomic_bool quit{false};
    // getline blocks, so it has a thread of its own. End of input sets quit, the loop's only way
    // out.
    std::thread watcher([&quit] {
        std::string line;
        while (std::getline(std::cin, line)) {}
        quit = true;
    });
    watcher.detach();

    bool ready = false;
    while (!quit) {
        // The 200 ms limit lets the loop notice quit even when no alert arrives.
        session.wait_for_alert(std::chrono::milliseconds(200));
        std::vector<lt::alert *> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert *a : alerts) {
            if (!ready && lt::alert_cast<lt::tracker_reply_alert>(a)) {
                ready = true;
                std::printf("ready\n");
                // Output to a pipe is buffered in full, so without the flush the waiting parent
                // would not see the line.
                std::fflush(stdout);
            } else if (lt::alert_cast<lt::tracker_error_alert>(a) || lt::alert_cast<lt::torrent_error_alert>(a)
                       || lt::alert_cast<lt::listen_failed_alert>(a)) {
                std::fprintf(stderr, "orv_seeder: %s\n", a->message().c_str());
            }
        }
    }
    return 0;
}
