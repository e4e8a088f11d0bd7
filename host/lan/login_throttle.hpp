#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace talvek::lan {

// Slows down guessing of PINs, passwords and invitation codes from the network, per identifier
// and per device address. Ten failures in a row are free (a person mistypes); after them each
// failure must come at least 37 minutes after the previous one, and no key ever gets more than
// 50 failures in any 24 hours, whatever their timing: the window slides, it is never reset by
// waiting. Forty spaced failures take more than a day, so the 50 are never reached by someone
// who waits as asked, and the person who knows the secret never waits more than 37 minutes.
class LoginThrottle {
public:
    static constexpr std::size_t k_free_failures = 10;
    static constexpr std::uint64_t k_spacing_ms = 37ULL * 60 * 1000;
    static constexpr std::size_t k_max_failures_per_window = 50;
    static constexpr std::uint64_t k_window_ms = 24ULL * 60 * 60 * 1000;
    // Keys kept per kind; past that, the key whose last failure is oldest is forgotten.
    static constexpr std::size_t k_max_entries = 4096;

    // Milliseconds before the identifier or the peer may try again; 0 when both may.
    [[nodiscard]] std::uint64_t wait_ms(std::string_view identifier, std::string_view peer, std::uint64_t now) const;
    // An empty identifier is not counted (only the peer is).
    void record_failure(std::string_view identifier, std::string_view peer, std::uint64_t now);
    // The identifier's failures are forgotten; the peer's stay, so that signing in with one's own
    // account does not buy more guesses at someone else's.
    void record_success(std::string_view identifier);

private:
    // Failure times inside the window, oldest first, at most `k_max_failures_per_window`.
    using Failures = std::deque<std::uint64_t>;
    using Entries = std::map<std::string, Failures, std::less<>>;

    static std::uint64_t wait_in(const Entries& entries, std::string_view key, std::uint64_t now);
    static void fail_in(Entries& entries, std::string_view key, std::uint64_t now);

    Entries by_identifier_;
    Entries by_peer_;
};

}  // namespace talvek::lan
