/*
 * Works out how long a sign-in must wait from the failures recorded for its identifier and its
 * peer. Each key has a deque of failure times, which fail_in trims and wait_in only reads, so
 * asking for a wait changes nothing. The limits hold only if wait_ms is asked before a secret is
 * checked and the outcome is then recorded. The caller supplies the clock in milliseconds; it must
 * not go backwards, or the deques lose their order.
 */
#include "lan/login_throttle.hpp"

#include <algorithm>

namespace talvek::lan {
namespace {

// Adding to the failure time, instead of subtracting it from now, avoids an unsigned wraparound
// when the failure is the later of the two.
bool inside_window(std::uint64_t failure, std::uint64_t now) {
    return failure + LoginThrottle::k_window_ms > now;
}

}  // namespace

std::uint64_t LoginThrottle::wait_in(const Entries& entries, std::string_view key, std::uint64_t now) {
    const auto it = entries.find(key);
    if (it == entries.end()) return 0;
    const Failures& failures = it->second;
    const auto first = std::find_if(failures.begin(), failures.end(),
                                    [now](std::uint64_t failure) { return inside_window(failure, now); });
    const auto count = static_cast<std::size_t>(failures.end() - first);
    if (count < k_free_failures) return 0;
    // With ten failures, the last at 1,000,000 ms, ready is 3,220,000; asked at 3,000,000, the
    // wait is 220,000 ms.
    std::uint64_t ready = failures.back() + k_spacing_ms;
    if (count >= k_max_failures_per_window) {
        // The 50th failure from the end must leave the window before another try is allowed.
        ready = std::max(ready, *(failures.end() - k_max_failures_per_window) + k_window_ms);
    }
    return ready > now ? ready - now : 0;
}

void LoginThrottle::fail_in(Entries& entries, std::string_view key, std::uint64_t now) {
    auto it = entries.find(key);
    if (it == entries.end()) {
        // Keys with no failure left in the window go first; only if the map is still full is a
        // live key dropped. Calling back() is valid because a new key gets its first failure
        // before fail_in returns.
        if (entries.size() >= k_max_entries) {
            std::erase_if(entries, [now](const auto& entry) { return !inside_window(entry.second.back(), now); });
        }
        if (entries.size() >= k_max_entries) {
            entries.erase(std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
                return a.second.back() < b.second.back();
            }));
        }
        it = entries.emplace(std::string(key), Failures{}).first;
    }
    Failures& failures = it->second;
    while (!failures.empty() && !inside_window(failures.front(), now)) failures.pop_front();
    failures.push_back(now);
    if (failures.size() > k_max_failures_per_window) failures.pop_front();
}

std::uint64_t LoginThrottle::wait_ms(std::string_view identifier, std::string_view peer, std::uint64_t now) const {
    const std::uint64_t by_identifier = identifier.empty() ? 0 : wait_in(by_identifier_, identifier, now);
    return std::max(by_identifier, wait_in(by_peer_, peer, now));
}

void LoginThrottle::record_failure(std::string_view identifier, std::string_view peer, std::uint64_t now) {
    if (!identifier.empty()) fail_in(by_identifier_, identifier, now);
    fail_in(by_peer_, peer, now);
}

void LoginThrottle::record_success(std::string_view identifier) {
    if (const auto it = by_identifier_.find(identifier); it != by_identifier_.end()) by_identifier_.erase(it);
}

}  // namespace talvek::lan
