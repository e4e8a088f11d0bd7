#include "lan/login_throttle.hpp"

#include <algorithm>

namespace talvek::lan {

std::uint64_t LoginThrottle::wait_in(const Entries& entries, std::string_view key, std::uint64_t now) {
    const auto it = entries.find(key);
    if (it == entries.end() || it->second.blocked_until_ms <= now) return 0;
    return it->second.blocked_until_ms - now;
}

void LoginThrottle::fail_in(Entries& entries, std::string_view key, std::uint64_t now) {
    auto it = entries.find(key);
    if (it != entries.end() && now >= it->second.last_failure_ms + k_forget_after_ms) {
        it->second = Entry{};
    }
    if (it == entries.end()) {
        if (entries.size() >= k_max_entries) {
            // Forget what is old; when nothing is, the oldest failure goes.
            std::erase_if(entries,
                          [now](const auto& entry) { return now >= entry.second.last_failure_ms + k_forget_after_ms; });
            if (entries.size() >= k_max_entries) {
                entries.erase(std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                    return a.second.last_failure_ms < b.second.last_failure_ms;
                }));
            }
        }
        it = entries.emplace(std::string(key), Entry{}).first;
    }
    Entry& entry = it->second;
    entry.failures += 1;
    entry.last_failure_ms = now;
    if (entry.failures >= k_free_failures) {
        const unsigned doublings = std::min(entry.failures - k_free_failures, 20u);
        entry.blocked_until_ms = now + std::min(k_first_delay_ms << doublings, k_max_delay_ms);
    }
}

std::uint64_t LoginThrottle::wait_ms(std::string_view identifier, std::string_view peer, std::uint64_t now) const {
    const std::uint64_t by_identifier = identifier.empty() ? 0 : wait_in(by_identifier_, identifier, now);
    return std::max(by_identifier, wait_in(by_peer_, peer, now));
}

void LoginThrottle::record_failure(std::string_view identifier, std::string_view peer, std::uint64_t now) {
    if (!identifier.empty()) fail_in(by_identifier_, identifier, now);
    fail_in(by_peer_, peer, now);
}

void LoginThrottle::record_success(std::string_view identifier, std::string_view peer) {
    if (const auto it = by_identifier_.find(identifier); it != by_identifier_.end()) by_identifier_.erase(it);
    if (const auto it = by_peer_.find(peer); it != by_peer_.end()) by_peer_.erase(it);
}

}  // namespace talvek::lan
