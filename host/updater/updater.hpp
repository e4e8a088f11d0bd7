#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "commands/command_table.hpp"
#include "commands/file_commands.hpp"
#include "host_settings.hpp"
#include "platform/user_folders.hpp"
#include "updater/installer_format.hpp"
#include "updater/manifest_signature.hpp"
#include "updater/process_runner.hpp"

namespace talvek {

struct UpdaterDeps {
    HostSettings settings;
    EnvLookup env;
    std::function<std::filesystem::path()> temp_dir;
    ProcessRunner run;
    // Hands the verified installer to the desktop's default handler (Linux) or starts it (Windows).
    Opener open_installer;
    InstallerFormat format;
    // Keys whose signature on a manifest lets its installer be downloaded and opened. The
    // publisher's are built in and nothing read at run time adds to them; tests give their own.
    std::vector<std::string> trusted_keys{builtin_update_keys()};
    // Largest installer curl may fetch (512 MiB, far above any release): a server cannot fill the
    // disk or the memory that the checks read the file into.
    std::uint64_t max_download_bytes{std::uint64_t{512} * 1024 * 1024};
};

// Status and body of a curl run made with "-w", "\n%{http_code}": the body is the text before
// the last line feed, the status the number after it (0 when it is not one).
struct ManifestFetch {
    int status{0};
    std::string body;
    std::string error;
};
ManifestFetch parse_curl_output(const std::string& out);

// verifier_manifeste_maj_http: fetches an allowed manifest address with the system's curl.
Result<Json> fetch_update_manifest(const UpdaterDeps& deps, const std::string& url);

// telecharger_et_lancer_maj_exe: checks the manifest's signature with the trusted keys (the
// expected SHA-256 must be the signed one), downloads the installer from the update host over
// HTTPS only, checks its format, size and SHA-256, and opens it; a file that fails a check is
// deleted before the answer. `manifest_text` is the manifest as JSON text.
Result<Json> download_and_open_installer(const UpdaterDeps& deps, const std::string& url, const std::string& file_name,
                                         const std::string& expected_sha256, const std::string& manifest_text);

inline constexpr const char* k_manifest_refusal = "Destination manifeste non autorisée (UNI-33).";
inline constexpr const char* k_download_refusal = "Destination de téléchargement non autorisée (UNI-33).";
inline constexpr const char* k_bad_expected_digest = "Empreinte SHA-256 attendue invalide.";
inline constexpr const char* k_manifest_invalid = "Signature du manifeste invalide.";
inline constexpr const char* k_download_interrupted = "Téléchargement interrompu. Appuyez sur Réessayer.";
inline constexpr const char* k_invalid_installer =
    "Installeur invalide supprimé automatiquement. Vos données sont intactes.";
inline constexpr const char* k_digest_refused =
    "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.";

}  // namespace talvek
