#pragma once

#include <string_view>

namespace talvek {

// Identity fixed in the host; the interface carries the same values in its catalogue.
inline constexpr std::string_view k_product_name = "TALVEK Ombrel Pro";
inline constexpr std::string_view k_app_identifier = "com.talvek.ombrel";
inline constexpr std::string_view k_product_version = "2.1.0";

inline constexpr std::string_view k_window_label = "main";
inline constexpr std::string_view k_start_page = "index.html";
inline constexpr int k_window_width = 1200;
inline constexpr int k_window_height = 800;
inline constexpr int k_window_min_width = 360;
inline constexpr int k_window_min_height = 560;

}  // namespace talvek
