#pragma once

#include "platform/processimage.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace xqj::common::security {

// Remembers signature verdicts per process and executable, so that a peer checked on every
// packet costs one full verification per process, not one per packet. The key is the process
// (id and start time: an exec or a recycled id gives a new key), the executable file (device,
// inode and change time: any write gives a new key), its path (where the signature lies
// beside it), the signer asked for and the trust anchors. Bounded; the oldest verdicts go first.
class SignatureVerdictCache
{
public:
    static constexpr std::size_t Capacity = 64;

    struct Key
    {
        std::int64_t pid = 0;
        std::uint64_t startTime = 0;
        platform::FileStamp file;
        std::string path;
        std::u16string signer;
        std::string trustAnchors;

        bool operator==(const Key &) const = default;
    };

    // The cached verdict, or the result of `verify`, which is then remembered.
    bool verdict(const Key &key, const std::function<bool()> &verify);

    std::size_t size() const;
    void clear();

    static SignatureVerdictCache &processWide();

private:
    mutable std::mutex m_mutex;
    struct Entry
    {
        Key key;
        bool verdict;
    };
    std::deque<Entry> m_entries;
};

} // namespace xqj::common::security
