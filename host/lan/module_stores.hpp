#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace talvek::lan {

// The stores of the five registers, as the interface's module catalogue names them. They are
// the only tables a collaborator may change: the accounts, the journal and the settings never
// travel through the LAN server.
inline constexpr std::array<std::string_view, 5> k_module_stores = {
    "projets_conventions_ong",      "activites_missions_terrain_ong", "beneficiaires_dotations_ong",
    "equipe_relais_logistique_ong", "reddition_budgetaire_ong",
};

inline bool is_module_store(std::string_view table) {
    return std::find(k_module_stores.begin(), k_module_stores.end(), table) != k_module_stores.end();
}

}  // namespace talvek::lan
