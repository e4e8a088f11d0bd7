// Load test of the LAN server on loopback. A child process runs the real server and answers the
// host commands on a pipe, as the window's bridge would; this process plays 50 devices that
// poll the snapshot every 4 s (20 of them also send a change every 4 s) and the main device that
// pulls and publishes a snapshot every 2 s. Prints latency per route, errors, lost changes and
// the server's CPU and memory. Asserts nothing; bounded in devices and time.
//   bench/lan.sh [seconds=60] [records=50000]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

constexpr int k_devices = 50;
constexpr int k_writers = 20;
constexpr const char* k_table = "beneficiaires_dotations_ong";

// ---- the server process -------------------------------------------------------------------

bool read_line(int fd, std::string& line) {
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

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void serve(int commands, int answers) {
    auto shared = std::make_shared<talvek::SharedLanState>();
    talvek::lan::LanEnv env = talvek::lan::system_lan_env();
    env.app_data_dir = [] { return std::optional<std::filesystem::path>("build/lan-bench-data"); };
    talvek::lan::LanServerOptions options;
    options.bind_address = "127.0.0.1";
    options.probe_targets = {{"127.0.0.1", 9}};
    options.max_connections = 256;
    // Every simulated device comes from 127.0.0.1; real phones each have their own address.
    options.max_connections_per_peer = 256;
    talvek::lan::LanServer server(shared, env, talvek::lan::embedded_interface_files(), options);
    talvek::CommandTable table;
    talvek::register_lan_commands(table, server);
    // Big lines: read them in blocks rather than byte by byte.
    std::string pending;
    std::vector<char> block(1 << 20);
    while (true) {
        std::size_t newline = pending.find('\n');
        while (newline == std::string::npos) {
            const ssize_t n = ::read(commands, block.data(), block.size());
            if (n <= 0) std::_Exit(0);
            pending.append(block.data(), static_cast<std::size_t>(n));
            newline = pending.find('\n');
        }
        const std::string message = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        const auto result = table.call_message(message);
        const Json answer = result.ok() ? Json{{"ok", true}, {"value", result.value()}}
                                        : Json{{"ok", false}, {"erreur", result.error().message}};
        write_all(answers, answer.dump() + "\n");
    }
}

// ---- the devices ---------------------------------------------------------------------------

struct Answer {
    int status{0};
    std::string body;
    double ms{0};
};

Answer http(std::uint16_t port, const std::string& request, bool keep_body = true) {
    Answer answer;
    const auto start = Clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (in_body) {
            body_bytes += static_cast<std::size_t>(n);
            if (keep_body) answer.body.append(buffer.data(), static_cast<std::size_t>(n));
            continue;
        }
        head.append(buffer.data(), static_cast<std::size_t>(n));
        const auto end = head.find("\r\n\r\n");
        if (end != std::string::npos) {
            in_body = true;
            answer.body = head.substr(end + 4);
            body_bytes = answer.body.size();
            if (!keep_body) answer.body.clear();
            head.resize(end);
        }
    }
    ::close(fd);
    if (head.rfind("HTTP/1.1 ", 0) == 0) answer.status = std::atoi(head.c_str() + 9);
    if (!keep_body) answer.body = std::to_string(body_bytes);
    answer.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return answer;
}

std::string post(const std::string& path, const Json& body, const std::string& token = "") {
    const std::string text = body.dump();
    std::string request = "POST " + path + " HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(text.size()) + "\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    return request + "\r\n" + text;
}

struct Figures {
    std::mutex mutex;
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, int> errors;
    std::set<std::string> answered_ok;  // op_uuids answered 200 and applied
    std::size_t snapshot_bytes{0};

    void add(const std::string& route, const Answer& answer, bool ok) {
        const std::lock_guard lock(mutex);
        if (ok) {
            latencies[route].push_back(answer.ms);
        } else {
            errors[route] += 1;
        }
    }
};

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

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct ProcessUsage {
    double cpu_seconds{0};
    long rss_kb{0};
    long peak_kb{0};
};

ProcessUsage usage_of(pid_t pid) {
    ProcessUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    if (parts.size() > 13) {
        usage.cpu_seconds = static_cast<double>(std::stol(parts[11]) + std::stol(parts[12])) /
                            static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) usage.rss_kb = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0) usage.peak_kb = std::stol(line.substr(6));
    }
    return usage;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = std::clamp(argc > 1 ? std::atoi(argv[1]) : 60, 5, 300);
    const int records = std::clamp(argc > 2 ? std::atoi(argv[2]) : 50000, 100, 200000);

    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(to_server[1]);
        ::close(from_server[0]);
        serve(to_server[0], from_server[1]);
    }
    ::close(to_server[0]);
    ::close(from_server[1]);
    std::mutex command_mutex;
    auto command = [&](const std::string& name, const Json& args) {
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
    Json& register_records = tables[k_table] = Json::array();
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
    auto snapshot_text = [&] {
        return Json{{"app_nom", "TALVEK"},
                    {"identifiant_paquet", "com.talvek.ombrel.bench"},
                    {"structure", {{"nomOrganisme", "ONG Espoir"}}},
                    {"comptes", comptes},
                    {"invitations", Json::array()},
                    {"tables", tables},
                    {"tombstones", Json::array()}}
            .dump();
    };
    std::string first = snapshot_text();
    std::cout << "Registre : " << records << " fiches, instantané de " << first.size() / 1000000.0 << " Mo\n";
    std::filesystem::remove_all("build/lan-bench-data");
    const Json started = command("demarrer_serveur_wifi", {{"port", 0}, {"snapshotJson", first}});
    if (!started["ok"].get<bool>()) {
        std::cerr << started.dump() << '\n';
        return 1;
    }
    const auto port = Json::parse(started["value"].get<std::string>())["port"].get<std::uint16_t>();
    first.clear();
    first.shrink_to_fit();

    Figures figures;
    std::atomic<bool> running{true};
    std::set<std::string> pulled;
    std::size_t publishes = 0;
    std::vector<double> publish_ms;
    const ProcessUsage before = usage_of(child);
    const auto begin = Clock::now();

    std::vector<std::thread> devices;
    for (int d = 0; d < k_devices; ++d) {
        devices.emplace_back([&, d] {
            const std::string who = "agent" + std::to_string(d);
            // As the phone signs in: a salt and a one-time challenge, then proofs over the challenge.
            const Answer salt = http(port, "GET /api/wifi/salt?identifiant=" + who + " HTTP/1.1\r\n\r\n");
            figures.add("GET /api/wifi/salt", salt, salt.status == 200);
            if (salt.status != 200) return;
            const std::string challenge = Json::parse(salt.body)["challenge"];
            const Answer login = http(
                port,
                post("/api/wifi/login", {{"identifiant", who},
                                         {"challenge", challenge},
                                         {"preuve_pin", talvek::lan::sign_in_proof(std::string(64, 'a'), challenge)},
                                         {"preuve_mdp", talvek::lan::sign_in_proof(std::string(64, 'b'), challenge)},
                                         {"device_label", "Téléphone " + who}}));
            figures.add("POST /api/wifi/login", login, login.status == 200);
            if (login.status != 200) return;
            const std::string token = Json::parse(login.body)["token"];
            std::mt19937 own(static_cast<unsigned>(d));
            // Devices start spread over the first period, as phones would.
            auto next_poll = begin + std::chrono::milliseconds(4000 * d / k_devices);
            auto next_change = next_poll + std::chrono::milliseconds(2000);
            int changes = 0;
            while (running) {
                const auto now = Clock::now();
                if (now >= next_poll) {
                    next_poll += std::chrono::seconds(4);
                    const Answer snapshot =
                        http(port, "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n",
                             /*keep_body=*/false);
                    figures.add("GET /api/wifi/snapshot", snapshot, snapshot.status == 200);
                    if (snapshot.status == 200) {
                        const std::lock_guard lock(figures.mutex);
                        figures.snapshot_bytes = std::stoul(snapshot.body);
                    }
                }
                if (d < k_writers && now >= next_change) {
                    next_change += std::chrono::seconds(4);
                    const std::string op = "op-" + std::to_string(d) + "-" + std::to_string(++changes);
                    Json body;
                    if (changes % 10 == 0) {  // now and then a deletion of a record this device created
                        body = {{"op_uuid", op},
                                {"type", "delete"},
                                {"table", k_table},
                                {"id", "neuf-" + std::to_string(d) + "-" + std::to_string(changes - 5)}};
                    } else if (changes % 2 == 0) {
                        Json created = record(0, own);
                        created["id"] = "neuf-" + std::to_string(d) + "-" + std::to_string(changes);
                        body = {{"op_uuid", op}, {"type", "upsert"}, {"table", k_table}, {"record", created}};
                    } else {
                        const int target = static_cast<int>(own() % static_cast<unsigned>(records));
                        Json changed = record(target, own);
                        changed["observations"] = "Modifié par " + who;
                        body = {{"op_uuid", op}, {"type", "upsert"}, {"table", k_table}, {"record", changed}};
                    }
                    const Answer answer = http(port, post("/api/wifi/mutate", body, token));
                    const bool ok = answer.status == 200;
                    figures.add("POST /api/wifi/mutate", answer, ok);
                    if (ok && answer.body.find("\"idempotent\"") == std::string::npos) {
                        const std::lock_guard lock(figures.mutex);
                        figures.answered_ok.insert(op);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }

    // The main device: pull, apply to its own copy, publish.
    auto pull_and_publish = [&] {
        const Json answer = command("tirer_mutations_wifi", Json::object());
        const Json result = Json::parse(answer["value"].get<std::string>());
        for (const Json& mutation : result["mutations"]) {
            pulled.insert(mutation["op_uuid"].get<std::string>());
            Json& list = tables[mutation["table"].get<std::string>()];
            const std::string id = mutation["type"] == "upsert" ? mutation["record"]["id"] : mutation["id"];
            auto found = std::find_if(list.begin(), list.end(), [&](const Json& r) { return r["id"] == id; });
            if (mutation["type"] == "upsert") {
                if (found == list.end()) {
                    list.push_back(mutation["record"]);
                } else {
                    *found = mutation["record"];
                }
            } else if (found != list.end()) {
                list.erase(found);
            }
        }
        const auto start = Clock::now();
        command("maj_snapshot_wifi", {{"snapshotJson", snapshot_text()}});
        publish_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++publishes;
    };
    while (Clock::now() - begin < std::chrono::seconds(seconds)) {
        const auto period = Clock::now();
        pull_and_publish();
        std::this_thread::sleep_until(period + std::chrono::seconds(2));
    }
    running = false;
    for (auto& device : devices) device.join();
    const ProcessUsage after = usage_of(child);
    const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    pull_and_publish();

    std::size_t lost = 0;
    for (const auto& op : figures.answered_ok) lost += pulled.count(op) == 0 ? 1 : 0;

    std::printf("\n%-28s %8s %10s %10s %10s %8s\n", "route", "requêtes", "p50 (ms)", "p99 (ms)", "max (ms)", "erreurs");
    for (const auto& [route, values] : figures.latencies) {
        std::printf("%-28s %8zu %10.1f %10.1f %10.1f %8d\n", route.c_str(), values.size(), percentile(values, 0.5),
                    percentile(values, 0.99), percentile(values, 1.0), figures.errors[route]);
    }
    for (const auto& [route, count] : figures.errors) {
        if (!figures.latencies.count(route)) std::printf("%-28s %8d erreurs\n", route.c_str(), count);
    }
    std::printf("\nappareils %d (dont %d qui modifient), durée %.0f s, réponse snapshot %.1f Mo\n", k_devices,
                k_writers, elapsed, static_cast<double>(figures.snapshot_bytes) / 1e6);
    std::printf("modifications acceptées %zu, tirées %zu, perdues %zu\n", figures.answered_ok.size(), pulled.size(),
                lost);
    std::printf("publications du maître %zu, p50 %.0f ms (analyse et mise en cache côté hôte comprises)\n", publishes,
                percentile(publish_ms, 0.5));
    std::printf("hôte : CPU %.0f %% d'un cœur, mémoire résidente %.0f Mo (pic %.0f Mo)\n",
                100.0 * (after.cpu_seconds - before.cpu_seconds) / elapsed, after.rss_kb / 1024.0,
                after.peak_kb / 1024.0);

    command("arreter_serveur_wifi", Json::object());
    ::close(to_server[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all("build/lan-bench-data");
    return 0;
}
