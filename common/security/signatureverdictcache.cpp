/*
 * A mutex-guarded list of verdicts in order of insertion, searched from the oldest on. Refusals
 * are remembered like approvals, and an exception from the verification leaves no entry.
 */
#include "common/security/signatureverdictcache.h"

#include <algorithm>

namespace xqj::common::security {

bool SignatureVerdictCache::verdict(const Key &key, const std::function<bool()> &verify)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&key](const Entry &e) { return e.key == key; });
        if (it != m_entries.end())
            return it->verdict;
    }
    // Verification runs outside the lock: it reads files and may take a while.
    const bool result = verify();
    // Another thread may have stored the same key while the lock was free, so the search is
    // repeated to keep one entry per key.
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&key](const Entry &e) { return e.key == key; });
    if (it == m_entries.end()) {
        // A hit does not move its entry: with 64 stored, the 65th key drops the first one
        // inserted, however recently it was used.
        if (m_entries.size() >= Capacity)
            m_entries.pop_front();
        m_entries.push_back({key, result});
    }
    return result;
}

std::size_t SignatureVerdictCache::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void SignatureVerdictCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

SignatureVerdictCache &SignatureVerdictCache::processWide()
{
    static SignatureVerdictCache cache;
    return cache;
}

} // namespace xqj::common::security
