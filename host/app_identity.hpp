#pragma once

#include <string_view>

namespace talvek {

// The application's identity, the one place the host takes it from. The interface carries the
// same values in its catalogue and package.json (tests/unit/identity_test.cpp compares them).
inline constexpr std::string_view k_product_name = "TALVEK Ombrel Pro";
inline constexpr std::string_view k_app_identifier = "com.talvek.ombrel";
inline constexpr std::string_view k_product_version = "2.1.0";
// The folder of the maker's files under the user's data folders (the per-application folder,
// named by `k_app_identifier`, sits inside it).
inline constexpr std::string_view k_maker_folder = "TALVEK";

inline constexpr std::string_view k_window_label = "main";
inline constexpr std::string_view k_start_page = "index.html";
inline constexpr int k_window_width = 1200;
inline constexpr int k_window_height = 800;
inline constexpr int k_window_min_width = 360;
inline constexpr int k_window_min_height = 560;

}  // namespace talvek
