#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvek::lan {

// Addresses the system is asked a route to, in order, to learn the address to announce.
// Nothing is sent to them: a UDP "connect" only picks the local interface.
inline const std::vector<std::pair<std::string, std::uint16_t>> k_probe_targets{
    {"192.168.1.1", 80}, {"192.168.0.1", 80}, {"192.168.137.1", 80}, {"192.168.43.1", 80},
    {"10.0.0.1", 80},    {"172.16.0.1", 80},  {"8.8.8.8", 80},
};

// An IPv4 address that other devices could reach: not 0.0.0.0, loopback or link-local.
bool is_announceable(std::string_view ipv4);

// The first announceable local address the probes give, else "127.0.0.1". Opens sockets:
// never called under the state's lock.
std::string announced_address(const std::vector<std::pair<std::string, std::uint16_t>>& probes);

}  // namespace talvek::lan
