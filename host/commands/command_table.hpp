#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace talvek {

using Json = nlohmann::json;

enum class ArgType { Text, Boolean, UInt16 };

struct ArgSpec {
    std::string name;
    ArgType type;
};

// A command receives arguments whose names and JSON types were already checked, and answers
// its result as JSON (null for "nothing") or a French error text.
using CommandHandler = std::function<Result<Json>(const Json& args)>;

struct CommandSpec {
    std::string name;
    std::vector<ArgSpec> args;
    CommandHandler handler;
    // Network or other long work: the handler runs on a worker thread so the window stays responsive.
    bool blocking{false};
};

// Receives the answer of a call; for a blocking command it is called from the worker thread.
using CommandReply = std::function<void(Result<Json>)>;

class CommandTable {
public:
    void add(CommandSpec spec);
    [[nodiscard]] const CommandSpec* find(std::string_view name) const;
    [[nodiscard]] std::vector<std::string> names() const;

    // Runs one call: checks the command name and every argument before the handler runs.
    // Never throws: a handler's exception becomes an error text too.
    [[nodiscard]] Result<Json> call(std::string_view name, const Json& args) const;

    // Same, from the bridge's message text {"commande": name, "args": {...}}.
    [[nodiscard]] Result<Json> call_message(std::string_view message) const;

    // Same, answering through `reply`: at once for ordinary commands, from a worker thread for
    // blocking ones. A worker that ends with an exception answers "Tâche interrompue : " + its text.
    void call_message_async(std::string_view message, const CommandReply& reply) const;

private:
    // The command and its checked arguments, or the error text of the call.
    [[nodiscard]] Result<const CommandSpec*> resolve(std::string_view name, const Json& args) const;
    std::map<std::string, CommandSpec, std::less<>> commands_;
};

}  // namespace talvek
