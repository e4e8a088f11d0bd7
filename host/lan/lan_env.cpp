/*
 * Supplies the clock, the random tokens and the data folder that the LAN handlers work with, and
 * formats times for records. system_lan_env binds the real sources to the functions of a LanEnv;
 * they run at each call, not when the LanEnv is built. iso_stamp depends on its argument alone.
 */
#include "lan/lan_env.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "platform/user_folders.hpp"

namespace talvek::lan {

std::string random_session_token() {
    std::array<unsigned char, 32> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked, so the loop continues from where it
        // stopped.
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal interrupted the call before any byte came; trying again is enough. Other
            // errors throw, so no token is made from bytes left at zero.
            if (errno == EINTR) continue;
            throw std::runtime_error("source aléatoire du système indisponible");
        }
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string token;
    token.reserve(64);
    for (const unsigned char b : bytes) {
        // High half first: the byte 0x3f gives "3f", and 32 bytes give 64 characters.
        token.push_back(k_hex[b >> 4]);
        token.push_back(k_hex[b & 15]);
    }
    return token;
}

std::string iso_stamp(std::uint64_t ms) {
    // Civil date from days since 1970 (H. Hinnant's algorithm), free of the C library's
    // thread-unsafe calendar functions.
    const auto days = static_cast<std::int64_t>(ms / 86400000);
    const std::uint64_t in_day = ms % 86400000;
    // Days are counted from 1 March of year 0, so that a leap day is the last day of its year. An
    // era is 400 years, or 146097 days. For ms = 0: z = 719468, era = 4, doe = 135080, yoe = 369,
    // doy = 306.
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Months are numbered from March, so January and February belong to the next civil year. With
    // doy = 306, mp is 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%04lld-%02lld-%02lldT%02llu:%02llu:%02llu.%03lluZ",
                  static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<unsigned long long>(in_day / 3600000),
                  static_cast<unsigned long long>(in_day / 60000 % 60),
                  static_cast<unsigned long long>(in_day / 1000 % 60), static_cast<unsigned long long>(in_day % 1000));
    return text.data();
}

LanEnv system_lan_env() {
    LanEnv env;
    env.now_ms = [] {
        const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
        // A clock set before 1970 would otherwise wrap to a huge unsigned number.
        return ms < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(ms);
    };
    env.new_token = random_session_token;
    env.app_data_dir = []() -> std::optional<std::filesystem::path> {
        std::error_code ignored;
        return resolve_user_folders(process_environment(), std::filesystem::temp_directory_path(ignored))
            .local_app_data;
    };
    return env;
}

}  // namespace talvek::lan
