#pragma once

#include <string>
#include <string_view>

namespace talvek {

// What an installer of this platform looks like: its file suffix, the name used when the given
// one is unusable, and a check of its first bytes. Windows runs an executable ("MZ" header, .exe);
// Linux opens a Debian package (an "ar" archive whose first member is "debian-binary", .deb).
enum class InstallerKind { WindowsExecutable, DebianPackage };

struct InstallerFormat {
    InstallerKind kind;
    std::string suffix;        // with its dot, lower case
    std::string default_name;  // used when the cleaned name is unusable
    std::string verified;      // first sentence of the answer once the installer is handed over
};

InstallerFormat installer_format(InstallerKind kind);

// The format this build installs.
InstallerFormat platform_installer_format();

// Installers are never this short; anything shorter is an error page or a truncated file.
inline constexpr std::size_t k_min_installer_bytes = 1024;

// True when the bytes are long enough and start the way this format's files start.
bool looks_like_installer(const InstallerFormat& format, std::string_view bytes);

// The cleaned file name, with the format's suffix appended unless it already ends with it (any case).
std::string installer_file_name(const InstallerFormat& format, const std::string& requested);

}  // namespace talvek
