/*
 * Describes the two kinds of installer, recognises their first bytes and settles the file name to
 * store them under. The InstallerFormat value carries the kind into the byte check and the suffix
 * into the naming, so both work for either kind on any platform; only platform_installer_format
 * depends on the build.
 */
#include "updater/installer_format.hpp"

#include <algorithm>
#include <cctype>

#include "commands/name_cleaning.hpp"

namespace talvek {
namespace {

// An "ar" archive: the global header, then 60-byte member headers (name on 16 bytes, padded with
// spaces or ended by "/", then dates, owner, mode, size and the two bytes "`\n"). dpkg requires
// "debian-binary" as the first member, holding the format version ("2.0\n").
bool is_debian_package(std::string_view bytes) {
    constexpr std::string_view k_ar_magic = "!<arch>\n";
    constexpr std::size_t k_header = 60;
    // substr shortens to what is available, so input shorter than the magic compares unequal
    // instead of throwing.
    if (bytes.substr(0, k_ar_magic.size()) != k_ar_magic) return false;
    const std::string_view member = bytes.substr(k_ar_magic.size());
    // The offsets read below reach byte 62 of the member, and substr throws when its start lies
    // past the end.
    if (member.size() < k_header + 2) return false;
    std::string_view name = member.substr(0, 16);
    while (!name.empty() && (name.back() == ' ' || name.back() == '/')) name.remove_suffix(1);
    // Offset 58 is the end of the header and offset 60 the start of the content. Comparing only
    // "2." accepts any minor version, such as "2.0" or "2.1".
    return name == "debian-binary" && member.substr(58, 2) == "`\n" && member.substr(k_header, 2) == "2.";
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

InstallerFormat installer_format(InstallerKind kind) {
    if (kind == InstallerKind::WindowsExecutable) {
        return {kind, ".exe", "talvek-update-setup.exe", "Installeur Windows vérifié (SHA-256 conforme) et lancé."};
    }
    return {kind, ".deb", "talvek-update.deb",
            "Paquet Linux vérifié (SHA-256 conforme) et ouvert pour l'installation."};
}

InstallerFormat platform_installer_format() {
#ifdef _WIN32
    return installer_format(InstallerKind::WindowsExecutable);
#else
    return installer_format(InstallerKind::DebianPackage);
#endif
}

bool looks_like_installer(const InstallerFormat& format, std::string_view bytes) {
    if (bytes.size() < k_min_installer_bytes) return false;
    if (format.kind == InstallerKind::WindowsExecutable) return bytes.substr(0, 2) == "MZ";
    return is_debian_package(bytes);
}

std::string installer_file_name(const InstallerFormat& format, const std::string& requested) {
    std::string name = clean_name(requested, format.default_name);
    const std::string lower = ascii_lower(name);
    // The length is tested first because the subtraction would wrap around for a name shorter than
    // the suffix. With ".exe", a cleaned "Setup.EXE" stays as it is and "setup" becomes
    // "setup.exe".
    if (lower.size() < format.suffix.size() ||
        lower.compare(lower.size() - format.suffix.size(), format.suffix.size(), format.suffix) != 0) {
        name += format.suffix;
    }
    return name;
}

}  // namespace talvek
