/*
 * Asks the system for a route by connecting one fresh UDP socket per target, then reads the local
 * endpoint it chose. A failure at any step moves on to the next target, so an error never reaches
 * the caller.
 */
#include "lan/address_probe.hpp"

#include <asio.hpp>

namespace talvek::lan {

bool is_announceable(std::string_view ipv4) {
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(std::string(ipv4), ec);
    if (ec || address.is_unspecified() || address.is_loopback()) return false;
    const auto bytes = address.to_bytes();
    return !(bytes[0] == 169 && bytes[1] == 254);
}

std::string announced_address(const std::vector<std::pair<std::string, std::uint16_t>>& probes) {
    asio::io_context io;
    for (const auto& [host, port] : probes) {
        asio::error_code ec;
        const auto target = asio::ip::make_address_v4(host, ec);
        if (ec) continue;
        asio::ip::udp::socket socket(io);
        socket.open(asio::ip::udp::v4(), ec);
        if (!ec) socket.bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0), ec);
        if (!ec) socket.connect(asio::ip::udp::endpoint(target, port), ec);
        if (ec) continue;
        const auto local = socket.local_endpoint(ec);
        if (!ec && local.address().is_v4() && is_announceable(local.address().to_string())) {
            return local.address().to_string();
        }
    }
    return "127.0.0.1";
}

}  // namespace talvek::lan
