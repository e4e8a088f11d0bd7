// The host and the interface name the application and its module stores each on their own side;
// these tests read the interface's sources as text, so that neither side drifts from the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_identity.hpp"
#include "lan/module_stores.hpp"

namespace {

namespace fs = std::filesystem;

// TALVEK_SOURCE_DIR comes from the build; both package.json and the catalogue folder are looked up
// beneath it, so the tests do not depend on the working directory.
const fs::path k_sources{TALVEK_SOURCE_DIR};

std::string read_text(const fs::path& file) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an
    // empty string rather than an error.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every text `name: '…'` of the file, in order.
std::vector<std::string> quoted_members(const std::string& text, const std::string& name) {
    // The first group demands a line start, space, brace or comma before the name, so `nom` does
    // not match inside `prenom: 'x'`. The second group is the text; a value holding a backslash is
    // not matched at all. The name goes into the pattern unescaped.
    const std::regex member("(^|[\\s{,])" + name + R"(:\s*'([^'\\]*)')");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), member); it != std::sregex_iterator(); ++it) {
        found.push_back((*it)[2].str());
    }
    return found;
}

// The interface's catalogue sources, tests left out.
std::vector<fs::path> catalogue_sources() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(k_sources / "ui" / "core" / "catalogue")) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && entry.path().extension() == ".ts" && name.find(".test.") == std::string::npos) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no set order; sorting makes each run read the files alike.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Identity, ModuleStoresAreTheCataloguesTables) {
    // A multiset keeps duplicates, so a table declared twice in the catalogue and listed once by
    // the host fails the comparison.
    std::multiset<std::string> catalogue;
    for (const auto& file : catalogue_sources()) {
        for (auto& table : quoted_members(read_text(file), "table")) catalogue.insert(std::move(table));
    }
    const std::multiset<std::string> host(talvek::lan::k_module_stores.begin(), talvek::lan::k_module_stores.end());
    EXPECT_EQ(catalogue, host);
}

TEST(Identity, HostIdentityIsTheInterfaces) {
    std::vector<std::string> names;
    std::vector<std::string> identifiers;
    std::vector<std::string> versions;
    for (const auto& file : catalogue_sources()) {
        const std::string text = read_text(file);
        // Each file that passes this test replaces the three lists, so the last one in path order
        // counts. If none passes, the lists stay empty and the comparisons below fail.
        if (text.find("AppIdentity =") == std::string::npos) continue;
        names = quoted_members(text, "nom");
        identifiers = quoted_members(text, "identifiantPaquet");
        versions = quoted_members(text, "version");
    }
    // Comparing with a one-element list also checks that the member occurs exactly once in that
    // file.
    EXPECT_EQ(names, std::vector<std::string>{std::string(talvek::k_product_name)});
    EXPECT_EQ(identifiers, std::vector<std::string>{std::string(talvek::k_app_identifier)});
    EXPECT_EQ(versions, std::vector<std::string>{std::string(talvek::k_product_version)});

    const auto package = nlohmann::json::parse(read_text(k_sources / "package.json"));
    EXPECT_EQ(package.at("version"), talvek::k_product_version);
    EXPECT_EQ(std::string(TALVEK_PROJECT_VERSION), talvek::k_product_version);
}

}  // namespace
