#pragma once
// The bridge key: drawn once per process, attached to every page call by the
// host's own script, so a call from anywhere else is recognised and dropped.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velmoran::bridge {

// Z85 (ZeroMQ's base-85): 5 characters for every 4 bytes; nullopt unless the
// length is a multiple of 4.
std::optional<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// 16 bytes from the system's random source, Z85-encoded: 20 characters.
std::string make_bridge_key();

}  // namespace velmoran::bridge
