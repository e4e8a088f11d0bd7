// Over 400 lines: one bench program (the server, its clients and the report) that must build as one file.
// Load test of the LAN server on loopback. A child process runs the real server and answers the
// host commands on a pipe, as the window's bridge would; this process plays 50 devices that sign
// in as a phone does (salt route's challenge, HMAC proofs) and poll the snapshot every 4 s with
// the revision they hold (`depuis`), 20 of them also sending a change every 4 s, and the main
// device that pulls every 2 s and publishes what changed (`maj_changements_wifi`). Prints latency
// per route, bytes per poll, errors, lost changes and the server's CPU and memory, each against
// its target. Asserts nothing; bounded in devices and time.
//   bench/lan.sh [seconds=60] [records=50000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_table.hpp"
#include "commands/lan_commands.hpp"
#include "lan/lan_server.hpp"
#include "lan/login_proof.hpp"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Account names, roles, thread count and start offsets in `main` derive from these two numbers.
// Devices 0 to `k_writers` - 1 get the role that writes, so `k_writers` must not exceed
// `k_devices`.
constexpr int k_devices = 50;
constexpr int k_writers = 20;
constexpr const char* k_table = "beneficiaires_dotations_ong";

// ---- the server process -------------------------------------------------------------------

bool read_line(int fd, std::string& line) {
    // Reading a byte at a time leaves whatever follows the newline in the pipe for the next call.
    // A false return means end of stream or an error, and `line` may then hold a partial line.
    line.clear();
    char c = 0;
    std::string chunk;
    while (true) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line.push_back(c);
    }
}

// Loops because a write to a pipe or socket may take only part of a large text. It gives up
// without a word on an error, so a caller learns of it only from the answer that follows.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// One JSON line comes in per command and one goes out, strictly in turn. The loop has no way back
// to the caller: the process ends once the parent closes its end of the command pipe.
[[noreturn]] void serve(int commands, int answers, const std::filesystem::path& data) {
    auto shared = std::make_shared<talvek::SharedLanState>();
    talvek::lan::LanEnv env = talvek::lan::system_lan_env();
    // Points the server's data folder at the bench's temporary one, which `main` deletes at the
    // end.
    env.app_data_dir = [data] { return std::optional<std::filesystem::path>(data); };
    talvek::lan::LanServerOptions options;
    options.bind_address = "127.0.0.1";
    options.probe_targets = {{"127.0.0.1", 9}};
    options.max_connections = 256;
    // Every device of the bench comes from 127.0.0.1; on an office network each has its own address.
    options.max_connections_per_peer = 256;
    talvek::lan::LanServer server(shared, env, talvek::lan::embedded_interface_files(), options);
    talvek::CommandTable table;
    talvek::register_lan_commands(table, server);
    // Big lines: read them in blocks rather than byte by byte.
    std::string pending;
    std::vector<char> block(1 << 20);
    while (true) {
        // Looks in `pending` before reading, since the last block may already have brought the
        // next command. A read can also end in the middle of a line, hence the inner loop.
        std::size_t newline = pending.find('\n');
        while (newline == std::string::npos) {
            const ssize_t n = ::read(commands, block.data(), block.size());
            // A read of 0 is the parent closing the pipe. `_Exit` skips destructors and the stdio
            // buffers inherited at the fork, which would otherwise be flushed a second time.
            if (n <= 0) std::_Exit(0);
            pending.append(block.data(), static_cast<std::size_t>(n));
            newline = pending.find('\n');
        }
        const std::string message = pending.substr(0, newline);
        // Only the rest is kept: the first line's room (a whole snapshot, tens of megabytes) would
        // otherwise stay with this stand-in for the bridge, counted in the server's memory.
        pending.erase(0, newline + 1);
        pending.shrink_to_fit();
        const auto result = table.call_message(message);
        // On success `value` is itself a string of JSON, so the parent has to parse the line and
        // then parse `value` again.
        const Json answer = result.ok() ? Json{{"ok", true}, {"value", result.value()}}
                                        : Json{{"ok", false}, {"erreur", result.error().message}};
        // `dump()` without an indent writes no raw newline and escapes those inside strings, so
        // the added one is a sure end of message.
        write_all(answers, answer.dump() + "\n");
    }
}

// ---- the devices ---------------------------------------------------------------------------

struct Answer {
    // Stays 0 when the connection fails or the answer does not begin with an HTTP/1.1 status line;
    // callers count that as an error like any status but 200.
    int status{0};
    // May be shorter than what was received, when `http` was given a limit; `bytes` still counts
    // everything.
    std::string body;
    double ms{0};
    std::size_t bytes{0};  // head and body, as received
};

// Keeps at most `keep` bytes of the body (a whole snapshot runs to tens of megabytes).
Answer http(std::uint16_t port, const std::string& request, std::size_t keep = std::string::npos) {
    Answer answer;
    // The clock starts before the socket exists, so a latency covers the connection, the request
    // and the whole answer up to the end of the stream.
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Ten seconds without a byte, for each `recv`, and not a limit on the whole exchange.
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {  // NOLINT
        ::close(fd);
        return answer;
    }
    write_all(fd, request);
    std::string head;
    std::vector<char> buffer(256 * 1024);
    std::size_t body_bytes = 0;
    bool in_body = false;
    // Content-Length is not looked at: the answer ends when the server closes the connection, on
    // an error, or on the timeout.
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (in_body) {
            body_bytes += static_cast<std::size_t>(n);
            if (answer.body.size() < keep) {
                // Takes only what still fits. With `keep` at 1048576, 1000000 bytes held and
                // 262144 received, 48576 are appended, while `body_bytes` grows by the full
                // 262144.
                answer.body.append(buffer.data(), std::min(static_cast<std::size_t>(n), keep - answer.body.size()));
            }
            continue;
        }
        head.append(buffer.data(), static_cast<std::size_t>(n));
        // Searches everything gathered so far, not just the new block, because the blank line may
        // be split between two reads.
        const auto end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            in_body = true;
            answer.body = head.substr(end + 4);
            // Counted before the cut below, so that `bytes` reports the real size even with `keep`
            // at 0.
            body_bytes = answer.body.size();
            if (answer.body.size() > keep) answer.body.resize(keep);
            head.resize(end);
        }
    }
    ::close(fd);
    // The 4 is the blank line's "\r\n\r\n", which was left out of both `head` and the body.
    answer.bytes = head.size() + 4 + body_bytes;
    // Nine characters is the length of "HTTP/1.1 ", and `atoi` stops at the next space: "HTTP/1.1
    // 200 OK" gives 200.
    if (head.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(head.c_str() + 9);
    answer.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return answer;
}

// Content-Length is the byte count of the dumped text, so accented letters in UTF-8 are counted
// right. An empty token leaves out the Authorization header, as signing in requires.
std::string post(const std::string& path, const Json& body, const std::string& token = "") {
    const std::string text = body.dump();
    std::string request = "POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(text.size()) + "\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    return request + "\r\n" + text;
}

// Filled by all the device threads under `mutex`. `main` reads it without the lock, which holds
// only because it has joined those threads first.
struct Figures {
    std::mutex mutex;
    // Successful answers only. A failed request goes to `errors`, so a quick refusal cannot
    // improve a percentile.
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, int> errors;
    std::set<std::string> answered_ok;  // op_uuids answered 200 and applied
    // Overwritten by each whole answer, so the report shows the size of the last one.
    std::size_t snapshot_bytes{0};
    // Bytes of each poll answer (head included), by kind: nothing new, changes, whole snapshot.
    std::vector<double> unchanged_bytes;
    // Grows in step with `change_records`: each answer with changes adds one entry to both.
    std::vector<double> change_bytes;
    std::vector<double> change_records;
    int whole_answers{0};

    // Takes the mutex itself, and `std::mutex` is not recursive: calling this with the lock held
    // would deadlock. The device threads therefore call it before they lock.
    void add(const std::string& route, const Answer& answer, bool ok) {
        const std::lock_guard lock(mutex);
        if (ok) {
            latencies[route].push_back(answer.ms);
        } else {
            errors[route] += 1;
        }
    }
};

// Everything comes from `i` except the telephone and the amount, drawn from `random`. Record 17 is
// always in "Mbé" (17 % 5 = 2) with project "PRJ-2026-017", but a second call for it gives another
// number and amount, which makes it a real modification.
Json record(int i, std::mt19937& random) {
    static const char* const k_villages[] = {"Kintélé", "Ignié", "Mbé", "Ngabé", "Odziba"};
    return Json{{"id", "benef-" + std::to_string(i)},
                {"nom_beneficiaire", "Bénéficiaire numéro " + std::to_string(i)},
                {"village", k_villages[i % 5]},
                {"categorie", "Ménage vulnérable"},
                {"telephone", "+242 06 " + std::to_string(1000000 + (random() % 8999999))},
                {"dotation", "Kit agricole : semences de maïs, houe, arrosoir et engrais organique"},
                {"montant_dotation", 25000 + static_cast<int>(random() % 200000)},
                {"date_remise", "12/03/2026"},
                {"projet_lie", "PRJ-2026-0" + std::to_string(i % 40)},
                {"statut", "Remise effectuée"},
                {"observations", "Remise faite en présence du chef de village et du relais communautaire."},
                {"version_enregistrement", 1},
                {"op_uuid", "seed-" + std::to_string(i)},
                {"cree_le", "2026-03-12T09:15:00.000Z"},
                {"modifie_le", "2026-03-12T09:15:00.000Z"},
                {"est_exemple", false},
                {"est_formation", false}};
}

// Nearest rank, without interpolation. For 100 values, p = 0.99 gives 0.99 * 99 + 0.5 = 98.51, so
// index 98; p = 1.0 gives the maximum. With 4 values the median is the third, not a mean of the
// middle two. The vector is taken by copy because sorting would reorder the caller's.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// `cpu_seconds` adds up since the process began, so a load figure needs the difference of two
// readings. The peak also covers the whole life of the process.
struct ProcessUsage {
    double cpu_seconds{0};
    long rss_kb{0};
    long peak_kb{0};
};

ProcessUsage usage_of(pid_t pid) {
    ProcessUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name sits in parentheses and may hold spaces, so the split starts after the last
    // ')'. The first part is then field 3 of the stat line, which puts user time (field 14) at
    // index 11 and system time (field 15) at index 12.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (parts.size() > 13) {
        // Both times are in clock ticks: 250 + 50 ticks at 100 per second make 3 seconds.
        usage.cpu_seconds = static_cast<double>(std::stol(parts[11]) + std::stol(parts[12])) /
                            static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rss_kb = std::stol(line.substr(6));
        // `stol` skips the blanks before the number and stops at the " kB" after it.
        if (line.rfind("VmHWM:", 0) == 0) usage.peak_kb = std::stol(line.substr(6));
    }
    return usage;
}

// What a device holds: the revision of its last answer and the run that numbered it.
struct Held {
    // 0 means that nothing is held yet; `snapshot_request` then asks for everything.
    std::uint64_t revision{0};
    std::string serie;
};

// Serves both as the limit given to `http` and as the threshold in `held_of`. The two must stay
// the same value, or a cut body would be taken for a whole one.
constexpr std::size_t k_kept_body = std::size_t{1} << 20;

// Revision and run of a poll answer: parsed when whole, read from its head when it was cut (a
// whole snapshot's head comes before its tables).
Held held_of(const std::string& body) {
    Held held;
    // A cut body is exactly `k_kept_body` long, so anything shorter is complete. Text that does
    // not parse leaves revision 0, and the next poll falls back to the whole snapshot.
    if (body.size() < k_kept_body) {
        const Json answer = Json::parse(body, nullptr, false);
        if (answer.is_object()) {
            held.revision = answer.value("revision", std::uint64_t{0});
            held.serie = answer.value("serie", "");
        }
        return held;
    }
    // 11 is the length of the searched text with its quotes and colon. `strtoull` stops at the
    // first character that is not a digit.
    if (const auto at = body.find("\"revision\":"); at != std::string::npos) {
        held.revision = std::strtoull(body.c_str() + at + 11, nullptr, 10);
    }
    // The 9 characters skipped include the opening quote, so the value runs from there to the next
    // quote.
    if (const auto at = body.find("\"serie\":\""); at != std::string::npos) {
        held.serie = body.substr(at + 9, body.find('"', at + 9) - (at + 9));
    }
    return held;
}

// With revision 42 and run "x" the path ends in "?depuis=42&serie=x". The run goes along because a
// revision only has meaning within the run that numbered it.
std::string snapshot_request(const std::string& token, const Held& held) {
    std::string path = "/api/wifi/snapshot";
    if (held.revision > 0) path += "?depuis=" + std::to_string(held.revision) + "&serie=" + held.serie;
    return "GET " + path + " HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
}

// Signs in as the phone does: the salt route's challenge, then HMAC proofs of the two hashes.
Answer sign_in(std::uint16_t port, const std::string& who) {
    const Answer salt = http(port, "GET /api/wifi/salt?identifiant=" + who + " HTTP/1.1\r\n\r\n");
    const Json given = Json::parse(salt.body, nullptr, false);
    // Without a usable challenge the login is still sent, with an empty one, so the failure shows
    // up in the status that the caller counts.
    const std::string challenge = given.is_object() ? given.value("challenge", "") : "";
    // Only this second request is returned, so the login latency leaves out the salt route. The
    // strings hashed here must match the `pin_hash_hex` and `mot_de_passe_hash_hex` that `main`
    // writes in each account.
    return http(port,
                post("/api/wifi/login", {{"identifiant", who},
                                         {"challenge", challenge},
                                         {"preuve_pin", talvek::lan::sign_in_proof(std::string(64, 'a'), challenge)},
                                         {"preuve_mdp", talvek::lan::sign_in_proof(std::string(64, 'b'), challenge)},
                                         {"device_label", "Téléphone " + who}}));
}

double median(const std::vector<double>& values) {
    return percentile(values, 0.5);
}

const char* verdict(bool met) {
    return met ? "atteint" : "MANQUÉ";
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 5 seconds.
    const int seconds = std::clamp(argc > 1 ? std::atoi(argv[1]) : 60, 5, 300);
    // The floor of 100 also keeps the modulo by `records` valid and guarantees that record 17,
    // changed at the end, exists.
    const int records = std::clamp(argc > 2 ? std::atoi(argv[2]) : 50000, 100, 200000);

    std::string folder_name = (std::filesystem::temp_directory_path() / "talvek-lan-bench-XXXXXX").string();
    // `mkdtemp` replaces the six X in place, so the name is final only after this call.
    if (::mkdtemp(folder_name.data()) == nullptr) return 1;
    const std::filesystem::path data = folder_name;

    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) return 1;
    // Forked before any thread starts and before the register is built: the child carries neither
    // a lock held by a lost thread nor pages of the parent's data in its memory figures.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(to_server[1]);
        ::close(from_server[0]);
        // The child has just closed its copy of the writing end. If it kept one, its own read
        // would never see the end of the stream and it would not exit.
        serve(to_server[0], from_server[1], data);
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    std::mutex command_mutex;
    auto command = [&](const std::string& name, const Json& args) {
        // Held from the write to the read, because answers carry no identifier: only the order on
        // the pipes ties one to its command.
        const std::lock_guard lock(command_mutex);
        write_all(to_server[1], Json{{"commande", name}, {"args", args}}.dump() + "\n");
        std::string line;
        read_line(from_server[0], line);
        return Json::parse(line);
    };

    // The main device's data: one register of `records` records, 50 accounts.
    std::mt19937 random(7);
    Json tables = Json::object();
    for (const auto* name : {"projets_conventions_ong", "activites_missions_terrain_ong",
                             "equipe_relais_logistique_ong", "reddition_budgetaire_ong"}) {
        tables[name] = Json::array();
    }
    // A reference into `tables`, not a copy. It stays valid while the key is there, and the main
    // device later updates its register through it.
    Json& register_records = tables[k_table] = Json::array();
    // The generator has a fixed seed, so two runs with the same count start from the same
    // register.
    for (int i = 0; i < records; ++i) register_records.push_back(record(i, random));
    Json comptes = Json::array();
    for (int d = 0; d < k_devices; ++d) {
        comptes.push_back({{"id", "c" + std::to_string(d)},
                           {"identifiant", "agent" + std::to_string(d)},
                           {"role", d < k_writers ? "gestionnaire" : "lecteur"},
                           {"actif", true},
                           {"pin_hash_hex", std::string(64, 'a')},
                           {"mot_de_passe_hash_hex", std::string(64, 'b')},
                           {"sel_hex", std::string(32, 'c')}});
    }
    // The snapshot is dumped to text here, then travels as a string inside the command's own JSON,
    // where it is escaped a second time.
    std::string first = Json{
        {"app_nom", "TALVEK"},
        {"identifiant_paquet", "com.talvek.ombrel.bench"},
        {"structure", {{"nomOrganisme", "ONG Espoir"}}},
        {"comptes", comptes},
        {"invitations", Json::array()},
        {"tables", tables},
        {"tombstones",
         Json::array()}}.dump();
    std::cout << "Registre : " << records << " fiches, instantané de " << first.size() / 1000000.0 << " Mo\n";
    const Json started = command("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", first}});
    if (!started["ok"].get<bool>()) {
        std::cerr << started.dump() << '\n';
        return 1;
    }
    // Port 0 was requested, so the port that the devices connect to is known only from this
    // answer.
    const auto port = Json::parse(started["value"].get<std::string>())["port"].get<std::uint16_t>();
    first.clear();
    first.shrink_to_fit();

    Figures figures;
    std::atomic<bool> running{true};
    // Touched by the main thread alone, so it needs no lock. Being a set, it counts an operation
    // once even if it is pulled twice.
    std::set<std::string> pulled;
    std::size_t publishes = 0;
    std::vector<double> publish_ms;
    // Read after the server has started, so the processor time spent up to here stays out of the
    // percentage in the report.
    const ProcessUsage before = usage_of(child);
    const auto begin = Clock::now();

    std::vector<std::thread> devices;
    for (int d = 0; d < k_devices; ++d) {
        // `d` is captured by value because the loop goes on changing it. The rest is by reference,
        // and outlives the threads since `main` joins them before leaving.
        devices.emplace_back([&, d] {
            const std::string who = "agent" + std::to_string(d);
            const Answer login = sign_in(port, who);
            figures.add("POST /api/wifi/login", login, login.status == 200);
            // A device that cannot sign in drops out for the whole run: it leaves one login error
            // and no polls.
            if (login.status != 200) return;
            const std::string token = Json::parse(login.body)["token"];
            // One generator per device: sharing `random` between threads would be a data race.
            std::mt19937 own(static_cast<unsigned>(d));
            Held held;
            // Devices start spread over the first period, as phones would.
            auto next_poll = begin + std::chrono::milliseconds(4000 * d / k_devices);
            // Half a period after the poll. Device 5 polls at 400 ms, changes at 2400 ms and polls
            // again at 4400 ms.
            auto next_change = next_poll + std::chrono::milliseconds(2000);
            int changes = 0;
            while (running) {
                const auto now = Clock::now();
                if (now >= next_poll) {
                    // Counted from the due time and not from now, so a slow answer does not lower
                    // the load. A poll due at 4 s and answered at 9 s makes the one due at 8 s
                    // leave at once.
                    next_poll += std::chrono::seconds(4);
                    const Answer snapshot = http(port, snapshot_request(token, held), k_kept_body);
                    const bool whole = snapshot.body.find("\"tables\":") != std::string::npos;
                    // A device's first poll reads the whole snapshot once; the polls that follow ask
                    // for what changed. Both are counted, and apart.
                    figures.add("GET /api/wifi/snapshot", snapshot, snapshot.status == 200);
                    // A failed poll has no tables in its body, so its error lands under "?depuis"
                    // even when it was a first poll.
                    figures.add(whole ? "GET /api/wifi/snapshot entier" : "GET /api/wifi/snapshot ?depuis", snapshot,
                                snapshot.status == 200);
                    if (snapshot.status == 200) {
                        // Parsed before the lock is taken, so the other devices do not wait for
                        // it.
                        const Held next = held_of(snapshot.body);
                        const std::lock_guard lock(figures.mutex);
                        if (whole) {
                            figures.whole_answers += 1;
                            figures.snapshot_bytes = snapshot.bytes;
                        } else if (snapshot.body.find("\"inchange\":true") != std::string::npos) {
                            figures.unchanged_bytes.push_back(static_cast<double>(snapshot.bytes));
                        } else {
                            figures.change_bytes.push_back(static_cast<double>(snapshot.bytes));
                            // A body cut at `k_kept_body` does not parse and adds 0 records,
                            // though its bytes have been counted in full.
                            const Json answer = Json::parse(snapshot.body, nullptr, false);
                            double moved = 0;
                            if (answer.is_object()) {
                                for (const auto& [name, list] : answer["changements"].items()) moved += list.size();
                                for (const auto& [name, list] : answer["suppressions"].items()) moved += list.size();
                            }
                            figures.change_records.push_back(moved);
                        }
                        // Replaced only after a 200. After a failure the next poll asks again from
                        // the old revision, so no change is skipped.
                        held = next;
                    }
                }
                if (d < k_writers && now >= next_change) {
                    next_change += std::chrono::seconds(4);
                    // Unique over the run, such as "op-3-7" for the seventh change of device 3;
                    // the count of lost changes relies on that.
                    const std::string op = "op-" + std::to_string(d) + "-" + std::to_string(++changes);
                    Json body;
                    if (changes % 10 == 0) {  // now and then a deletion of a record this device created
                        body = {{"op_uuid", op},
                                {"type", "delete"},
                                {"table", k_table},
                                {"id", "neuf-" + std::to_string(d) + "-" + std::to_string(changes - 5)}};
                    } else if (changes % 2 == 0) {
                        Json created = record(0, own);
                        // The new id is what turns this copy of record 0 into a creation: it is
                        // not in the register, so the main device appends it.
                        created["id"] = "neuf-" + std::to_string(d) + "-" + std::to_string(changes);
                        body = {{"op_uuid", op}, {"type", "upsert"}, {"table", k_table}, {"record", created}};
                    } else {
                        // Falls between 0 and `records` - 1, so the id is always one of the
                        // initial register.
                        const int target = static_cast<int>(own() % static_cast<unsigned>(records));
                        Json changed = record(target, own);
                        changed["observations"] = "Modifié par " + who;
                        body = {{"op_uuid", op}, {"type", "upsert"}, {"table", k_table}, {"record", changed}};
                    }
                    // As the phone's queue does: a change the main device could not keep is sent again.
                    for (int attempt = 0; attempt < 5; ++attempt) {
                        const Answer answer = http(port, post("/api/wifi/mutate", body, token));
                        const bool ok = answer.status == 200;
                        // Each attempt is counted, so one change that meets 503 twice before
                        // passing leaves two errors and one latency.
                        figures.add("POST /api/wifi/mutate", answer, ok);
                        if (ok) {
                            const std::lock_guard lock(figures.mutex);
                            // Noted only once the server has said 200: from then on, a change that
                            // never reaches the main device counts as lost.
                            figures.answered_ok.insert(op);
                        }
                        // Only a 503 is tried again, at once and up to five attempts in all. Other
                        // statuses are final, including 0 for a failed connection.
                        if (answer.status != 503) break;
                    }
                }
                // A due time can be missed by up to about 20 ms, which does not touch the
                // latencies, since `http` takes its own time.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    // The main device: pull, apply to its own copy, publish what changed.
    std::map<std::string, std::size_t> position;  // record id → index in the register
    // Spares a search through the whole register for each pulled change.
    for (std::size_t i = 0; i < register_records.size(); ++i) position[register_records[i]["id"]] = i;
    auto pull_and_publish = [&] {
        const Json answer = command("tirer_mutations_wifi", Json::object());
        const Json result = Json::parse(answer["value"].get<std::string>());
        Json changes{{"changements", Json::object()}, {"suppressions", Json::object()}, {"tombstones", Json::array()}};
        for (const Json& mutation : result["mutations"]) {
            // Can hold more than `answered_ok`: a change may have been taken while its answer
            // never reached the device.
            pulled.insert(mutation["op_uuid"].get<std::string>());
            const std::string table = mutation["table"];
            if (mutation["type"] == "upsert") {
                const std::string id = mutation["record"]["id"];
                if (const auto it = position.find(id); it != position.end()) {
                    register_records[it->second] = mutation["record"];
                } else {
                    // The index is the size before the append, so this line must come before
                    // `push_back`.
                    position[id] = register_records.size();
                    register_records.push_back(mutation["record"]);
                }
                // A table seen for the first time is null here, and `push_back` turns null into an
                // array.
                changes["changements"][table].push_back(mutation["record"]);
            } else {
                // The copy keeps its slot (a removal would move every later index): only the
                // publication matters here.
                changes["suppressions"][table].push_back(mutation["id"]);
                // A deletion is published in two forms, the bare id under `suppressions` and this
                // entry with its table.
                changes["tombstones"].push_back(
                    {{"table", table}, {"id", mutation["id"]}, {"deleted_at", "2026-12-14T10:00:00.000Z"}});
            }
        }
        // Starts after the pull, so the figure covers writing out the changes and the command's
        // round trip. Rounds with nothing to publish are timed too.
        const auto start = Clock::now();
        const Json published = command("maj_changements_wifi", {{"changesJson", changes.dump()}});
        publish_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!published["ok"].get<bool>()) std::cerr << published.dump() << '\n';
        ++publishes;
    };
    while (Clock::now() - begin < std::chrono::seconds(seconds)) {
        const auto period = Clock::now();
        pull_and_publish();
        // Paced from the start of the round: one of 300 ms is followed by a 1.7 s wait, and one
        // longer than 2 s by the next round at once.
        std::this_thread::sleep_until(period + std::chrono::seconds(2));
    }
    // The order matters: stop the devices, join them, read the usage, then pull one last time.
    // Without that pull, changes accepted since the previous round would be counted as lost.
    running = false;
    for (auto& device : devices) device.join();
    const ProcessUsage after = usage_of(child);
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    pull_and_publish();

    // One quiet device: a poll with nothing new, then one change and a poll.
    double quiet_bytes = 0;
    double one_change_bytes = 0;
    double gzip_bytes = 0;
    std::array<double, 2> gzip_ms{};
    {
        const Answer login = sign_in(port, "agent0");
        const std::string token = Json::parse(login.body)["token"];
        Held held;
        // The first pass holds nothing and gets the whole snapshot, the second asks from that
        // revision. `quiet_bytes` is overwritten, so it keeps the second size.
        for (int i = 0; i < 2; ++i) {
            const Answer answer = http(port, snapshot_request(token, held), k_kept_body);
            held = held_of(answer.body);
            quiet_bytes = static_cast<double>(answer.bytes);
        }
        Json changed = record(17, random);
        changed["observations"] = "Une seule modification";
        http(port, post("/api/wifi/mutate",
                        {{"op_uuid", "op-seule"}, {"type", "upsert"}, {"table", k_table}, {"record", changed}}, token));
        // `held` still has the revision from before the change, so this answer covers only what
        // came after it. The operation is not added to `answered_ok`, which leaves the lost count
        // alone.
        one_change_bytes = static_cast<double>(http(port, snapshot_request(token, held)).bytes);
        // A whole snapshot as a browser asks for it, compressed: once to fill the compressed pieces,
        // then as the next device gets it.
        std::string gzip_request = snapshot_request(token, Held{});
        // The request ends with the blank line; stepping back 2 characters puts the header just
        // before it.
        gzip_request.insert(gzip_request.size() - 2, "Accept-Encoding: gzip, deflate, br\r\n");
        for (int i = 0; i < 2; ++i) {
            // With `keep` at 0 the compressed body is dropped as it arrives, but its bytes are
            // still counted.
            const Answer answer = http(port, gzip_request, 0);
            gzip_bytes = static_cast<double>(answer.bytes);
            gzip_ms[i] = answer.ms;
        }
    }

    std::size_t lost = 0;
    for (const auto& op : figures.answered_ok) lost += pulled.count(op) == 0 ? 1 : 0;

    std::printf("\n%-32s %8s %10s %10s %10s %8s\n", "route", "requêtes", "p50 (ms)", "p99 (ms)", "max (ms)", "erreurs");
    for (const auto& [route, values] : figures.latencies) {
        // Reading `errors[route]` adds a 0 entry for a route without errors. The next loop passes
        // over those, since it prints only routes that never succeeded.
        std::printf("%-32s %8zu %10.1f %10.1f %10.1f %8d\n", route.c_str(), values.size(), percentile(values, 0.5),
                    percentile(values, 0.99), percentile(values, 1.0), figures.errors[route]);
    }
    for (const auto& [route, count] : figures.errors) {
        if (!figures.latencies.count(route)) std::printf("%-32s %8d erreurs\n", route.c_str(), count);
    }
    const double rss_mb = after.rss_kb / 1024.0;
    const double snapshot_p99 = percentile(figures.latencies["GET /api/wifi/snapshot"], 0.99);
    const double mutate_p99 = percentile(figures.latencies["POST /api/wifi/mutate"], 0.99);
    std::printf("\nappareils %d (dont %d qui modifient), durée %.0f s\n", k_devices, k_writers, elapsed);
    std::printf(
        "relevés : %d instantanés entiers (%.1f Mo chacun), %zu « inchangé », %zu avec changements "
        "(médiane %.0f fiches, %.0f octets ; max %.0f octets)\n",
        figures.whole_answers, static_cast<double>(figures.snapshot_bytes) / 1e6, figures.unchanged_bytes.size(),
        figures.change_bytes.size(), median(figures.change_records), median(figures.change_bytes),
        percentile(figures.change_bytes, 1.0));
    std::printf("modifications acceptées %zu, tirées %zu, perdues %zu\n", figures.answered_ok.size(), pulled.size(),
                lost);
    std::printf("publications du maître %zu (changements), p50 %.0f ms\n", publishes, percentile(publish_ms, 0.5));
    std::printf("instantané entier compressé (gzip) : %.1f Mo, %.0f ms la première fois, %.0f ms ensuite\n",
                gzip_bytes / 1e6, gzip_ms[0], gzip_ms[1]);
    // Share of a single core: 12 s of processor time over 60 s gives 20 %, and a server busy on
    // several cores can go past 100 %.
    std::printf("hôte : CPU %.0f %% d'un cœur, mémoire résidente %.0f Mo (pic %.0f Mo)\n",
                100.0 * (after.cpu_seconds - before.cpu_seconds) / elapsed, rss_mb, after.peak_kb / 1024.0);

    std::printf("\n%-44s %12s %12s  %s\n", "objectif", "mesuré", "cible", "");
    // Reaching the target exactly counts as met, so a target of 0 lost changes is met only when
    // there are none.
    auto line = [](const char* what, double measured, double target, const char* unit) {
        std::printf("%-44s %9.1f %-2s %9.0f %-2s  %s\n", what, measured, unit, target, unit,
                    verdict(measured <= target));
    };
    line("snapshot p99 (tous les relevés)", snapshot_p99, 50, "ms");
    line("snapshot p99 (relevés ?depuis=)", percentile(figures.latencies["GET /api/wifi/snapshot ?depuis"], 0.99), 50,
         "ms");
    line("mutate p99", mutate_p99, 50, "ms");
    line("modifications perdues", static_cast<double>(lost), 0, "");
    line("mémoire du serveur", rss_mb, 150, "Mo");
    line("octets d'un relevé sans nouveauté", quiet_bytes, 1024, "o");
    line("octets d'un relevé après une modification", one_change_bytes, 4096, "o");
    if (figures.unchanged_bytes.empty()) {
        // Under load every poll found something new: there is nothing to measure, nor to meet.
        std::printf("%-44s %12s\n", "octets médians d'un relevé « inchangé » sous charge", "aucun relevé");
    } else {
        line("octets médians d'un relevé « inchangé » sous charge", median(figures.unchanged_bytes), 1024, "o");
    }

    // The stop command needs the pipe, so it goes first. Closing the pipe then ends the child's
    // loop, without which `waitpid` would block, and the folder is removed only once the child is
    // gone.
    command("arreter_serveur_wifi", Json::object());
    ::close(to_server[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(data);
    return 0;
}
