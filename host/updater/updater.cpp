#include "updater/updater.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app_identity.hpp"
#include "platform/private_folders.hpp"
#include "updater/allow_list.hpp"
#include "updater/sha256.hpp"

namespace talvek {
namespace {

constexpr const char* k_user_agent = "TALVEK-App/2.1";
// A manifest is a few hundred bytes; its body is read into memory.
constexpr const char* k_max_manifest_bytes = "1048576";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return std::string(text.substr(first, last - first + 1));
}

std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Text from curl goes back to the page as JSON; bytes that are not UTF-8 are replaced.
std::string valid_utf8(const std::string& text) {
    const Json value = text;
    return Json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace)).get<std::string>();
}

int parse_status(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

// The installer waits in a folder no other user can enter until it has been checked and opened:
// the application's own folder and its "updates" folder are owner-only. Under the temporary
// directory, where anyone may have made a "TALVEK" folder first, a folder of someone else's is
// refused rather than used.
Result<std::filesystem::path> updates_folder(const UpdaterDeps& deps) {
    const UserFolders folders = resolve_user_folders(deps.env, deps.temp_dir());
    const std::filesystem::path own = folders.local_app_data.value_or(folders.temp_dir) / k_maker_folder;
    if (auto made = make_private_folder(own); !made.ok()) return made;
    return make_private_folder(own / "updates");
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

bool same_digest(const std::string& a, const std::string& b) {
    // Every character is examined, whatever the first difference.
    unsigned char differ = a.size() == b.size() ? 0 : 1;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return differ == 0;
}

}  // namespace

ManifestFetch parse_curl_output(const std::string& out) {
    const std::string text = valid_utf8(out);
    ManifestFetch fetch;
    const auto last = text.rfind('\n');
    if (last == std::string::npos) {
        fetch.body = trimmed(text);
        return fetch;
    }
    fetch.body = trimmed(std::string_view(text).substr(0, last));
    fetch.status = parse_status(trimmed(std::string_view(text).substr(last + 1)));
    return fetch;
}

Result<Json> fetch_update_manifest(const UpdaterDeps& deps, const std::string& url) {
    if (!is_allowed_manifest_url(update_allow_list(deps.settings.update_host), url)) {
        return make_error("uni33", k_manifest_refusal);
    }
    const auto ran =
        deps.run({deps.settings.curl_program, "--silent", "--show-error", "--location", "--proto", "=https",
                  "--proto-redir", "=https", "--max-filesize", k_max_manifest_bytes, "--max-time", "12", "--user-agent",
                  k_user_agent, "-H", "Accept: application/json", "-w", "\n%{http_code}", url});
    ManifestFetch fetch;
    if (!ran.ok()) {
        fetch.error = deps.settings.curl_program + ": " + ran.error().message;
    } else if (ran.value().exit_code != 0) {
        fetch.error = valid_utf8(trimmed(ran.value().err));
    } else {
        fetch = parse_curl_output(ran.value().out);
    }
    return Json{{"status", fetch.status}, {"body", fetch.body}, {"error", fetch.error}};
}

Result<Json> download_and_open_installer(const UpdaterDeps& deps, const std::string& url, const std::string& file_name,
                                         const std::string& expected_sha256, const std::string& manifest_text) {
    if (!is_allowed_download_url(update_allow_list(deps.settings.update_host), url)) {
        return make_error("uni33", k_download_refusal);
    }
    const std::string expected = ascii_lower(trimmed(expected_sha256));
    if (expected.size() != 64) return make_error("empreinte", k_bad_expected_digest);

    // The page has checked the manifest, but nothing the page says is taken on trust: the host
    // checks the signature itself, before anything is fetched, and downloads only what it signs.
    const Json manifest = Json::parse(manifest_text, nullptr, /*allow_exceptions=*/false);
    if (manifest.is_discarded()) return make_error("manifeste", k_manifest_invalid);
    const auto signed_digest = verify_update_manifest(manifest, deps.trusted_keys);
    if (!signed_digest.ok()) return signed_digest.error();
    if (signed_digest.value() != expected) return make_error("manifeste", k_manifest_invalid);

    const auto folder = updates_folder(deps);
    if (!folder.ok()) return make_error("dossier", "Dossier updates inaccessible : " + folder.error().message);
    const std::filesystem::path target = folder.value() / installer_file_name(deps.format, file_name);
    remove_quietly(target);

    const auto ran =
        deps.run({deps.settings.curl_program, "--fail", "--silent", "--show-error", "--location", "--proto", "=https",
                  "--proto-redir", "=https", "--max-filesize", std::to_string(deps.max_download_bytes), "--max-time",
                  "180", "--user-agent", k_user_agent, "-o", target.string(), url});
    if (!ran.ok()) return make_error("curl", "Téléchargement impossible : " + ran.error().message);
    if (ran.value().exit_code != 0) {
        remove_quietly(target);
        return make_error("telechargement", k_download_interrupted);
    }

    // curl stops at the limit only when the server announces the size; the file is measured
    // before it is read.
    std::error_code size_error;
    const auto size = std::filesystem::file_size(target, size_error);
    if (!size_error && size > deps.max_download_bytes) {
        remove_quietly(target);
        return make_error("installeur", k_invalid_installer);
    }
    std::ifstream in(target, std::ios::binary);
    if (!in) {
        remove_quietly(target);
        return make_error(
            "lecture", "Lecture du fichier impossible : " + std::error_code(errno, std::generic_category()).message());
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();

    if (!looks_like_installer(deps.format, bytes)) {
        remove_quietly(target);
        return make_error("installeur", k_invalid_installer);
    }
    const std::string actual = sha256_hex(bytes);
    if (!same_digest(actual, expected)) {
        remove_quietly(target);
        return make_error("sha256", k_digest_refused);
    }
    if (!deps.open_installer)
        return make_error("ouverture", "Ouverture de l'installeur impossible : aucun programme disponible");
    if (auto failure = deps.open_installer(target.string())) {
        return make_error("ouverture", "Ouverture de l'installeur impossible : " + *failure);
    }
    return Json{{"ok", true},
                {"path", valid_utf8(target.string())},
                {"sha256", actual},
                {"message", deps.format.verified +
                                " Vos fiches, vos comptes et vos réglages restent en place : la nouvelle version les "
                                "retrouvera."}};
}

}  // namespace talvek
