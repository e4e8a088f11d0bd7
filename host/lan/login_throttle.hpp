#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace talvek::lan {

// Slows down guessing of PINs and passwords from the network. After five failed sign-ins for
// one identifier, or from one peer address, each further failure makes that identifier or peer
// wait before its next try, twice as long each time (1 s, 2 s, 4 s … at most 5 minutes). A
// success clears both; a quarter of an hour without failure forgets them.
class LoginThrottle {
public:
    static constexpr unsigned k_free_failures = 5;
    static constexpr std::uint64_t k_first_delay_ms = 1000;
    static constexpr std::uint64_t k_max_delay_ms = 300000;
    static constexpr std::uint64_t k_forget_after_ms = 900000;
    static constexpr std::size_t k_max_entries = 4096;

    // Milliseconds before the identifier or the peer may try again; 0 when both may.
    [[nodiscard]] std::uint64_t wait_ms(std::string_view identifier, std::string_view peer, std::uint64_t now) const;
    // An empty identifier is not counted (only the peer is).
    void record_failure(std::string_view identifier, std::string_view peer, std::uint64_t now);
    void record_success(std::string_view identifier, std::string_view peer);

private:
    struct Entry {
        unsigned failures{0};
        std::uint64_t last_failure_ms{0};
        std::uint64_t blocked_until_ms{0};
    };
    using Entries = std::map<std::string, Entry, std::less<>>;

    static std::uint64_t wait_in(const Entries& entries, std::string_view key, std::uint64_t now);
    static void fail_in(Entries& entries, std::string_view key, std::uint64_t now);

    Entries by_identifier_;
    Entries by_peer_;
};

}  // namespace talvek::lan
