/*
 * Routes calls from the interface to registered handlers. A message is parsed, its command looked
 * up by name, its arguments checked against the command's declared list, and only then does the
 * handler run. Ordinary commands run on the caller's thread, while blocking ones get a detached
 * thread of their own when called through the asynchronous entry point. Refusals and handler
 * exceptions both come back as error results, so the caller has one kind of answer to deal with.
 */
#include "commands/command_table.hpp"

#include <exception>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace talvek {
namespace {

bool matches(const Json& value, ArgType type) {
    switch (type) {
        case ArgType::Text:
            return value.is_string();
        case ArgType::Boolean:
            return value.is_boolean();
        case ArgType::UInt16:
            // The value is read as 64 bits before the comparison, so 65536 is refused rather than
            // wrapping to 0. Negative numbers and decimals such as 80.0 are not unsigned integers
            // in parsed JSON and are refused too.
            return value.is_number_unsigned() &&
                   value.get<std::uint64_t>() <= std::numeric_limits<std::uint16_t>::max();
    }
    return false;
}

std::string_view expected_kind(ArgType type) {
    switch (type) {
        case ArgType::Text:
            return "un texte";
        case ArgType::Boolean:
            return "un booléen";
        case ArgType::UInt16:
            return "un entier de 0 à 65535";
    }
    return "";
}

}  // namespace

void CommandTable::add(CommandSpec spec) {
    // Copied out first because the whole spec, name included, is moved into the map in the same
    // call. Adding a name that is already present replaces the earlier command.
    auto name = spec.name;
    commands_.insert_or_assign(std::move(name), std::move(spec));
}

const CommandSpec* CommandTable::find(std::string_view name) const {
    const auto it = commands_.find(name);
    // The pointer refers to the map's own element. Adding other commands does not move it, but it
    // must not outlive the table.
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    out.reserve(commands_.size());
    for (const auto& entry : commands_) out.push_back(entry.first);
    return out;
}

Result<const CommandSpec*> CommandTable::resolve(std::string_view name, const Json& args) const {
    const CommandSpec* spec = find(name);
    if (spec == nullptr) {
        return make_error("commande_inconnue", "Commande inconnue : " + std::string(name));
    }
    if (!args.is_object()) {
        return make_error("arguments", "Arguments invalides pour la commande " + spec->name + ".");
    }
    // Arguments are checked in declared order and the first problem is the one reported. A JSON
    // null counts as missing, and arguments the command did not declare are let through unnoticed.
    for (const auto& arg : spec->args) {
        const auto it = args.find(arg.name);
        if (it == args.end() || it->is_null()) {
            return make_error("argument_manquant",
                              "Argument manquant « " + arg.name + " » pour la commande " + spec->name + ".");
        }
        if (!matches(*it, arg.type)) {
            return make_error("argument_type", "Argument « " + arg.name + " » invalide pour la commande " + spec->name +
                                                   " : " + std::string(expected_kind(arg.type)) + " est attendu.");
        }
    }
    return spec;
}

Result<Json> CommandTable::call(std::string_view name, const Json& args) const {
    const auto resolved = resolve(name, args);
    if (!resolved.ok()) return resolved.error();
    const CommandSpec* spec = resolved.value();
    try {
        return spec->handler(args);
    } catch (const std::exception& e) {
        return make_error("interne", "Erreur interne de la commande " + spec->name + " : " + e.what());
    } catch (...) {
        return make_error("interne", "Erreur interne de la commande " + spec->name + ".");
    }
}

Result<Json> CommandTable::call_message(std::string_view message) const {
    // With exceptions turned off, malformed text yields a discarded value, which the next test
    // turns into an ordinary error.
    Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return make_error("message", "Message illisible pour le pont de commandes.");
    }
    const auto command = parsed.find("commande");
    if (command == parsed.end() || !command->is_string()) {
        return make_error("message", "Message illisible pour le pont de commandes.");
    }
    const auto args = parsed.find("args");
    // Lets a command without arguments be called with no "args" at all. An explicit "args": null
    // is different: it is not an object, so resolve refuses it.
    const Json no_args = Json::object();
    return call(command->get_ref<const std::string&>(), args == parsed.end() ? no_args : *args);
}

void CommandTable::call_message_async(std::string_view message, const CommandReply& reply) const {
    Json parsed = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    const CommandSpec* spec = nullptr;
    if (parsed.is_object()) {
        const auto command = parsed.find("commande");
        if (command != parsed.end() && command->is_string()) spec = find(command->get_ref<const std::string&>());
    }
    // Unreadable messages, unknown names and ordinary commands all take the synchronous path,
    // which parses the text again and words any error itself. The reply then runs before this
    // method returns.
    if (spec == nullptr || !spec->blocking) {
        reply(call_message(message));
        return;
    }
    const auto args_it = parsed.find("args");
    Json args = args_it == parsed.end() ? Json::object() : *args_it;
    // Checked before a thread is started, so a bad argument is answered at once on the caller's
    // thread.
    const auto resolved = resolve(spec->name, args);
    if (!resolved.ok()) {
        reply(resolved.error());
        return;
    }
    try {
        // The thread owns copies of the handler and the reply and takes over the arguments. Being
        // detached, it may still run after the message text is gone, so it must not hold the view
        // or a reference to this call's locals.
        std::thread([handler = spec->handler, args = std::move(args), reply] {
            Result<Json> answer = make_error("interne", "Tâche interrompue : aucune réponse");
            try {
                answer = handler(args);
            } catch (const std::exception& e) {
                answer = make_error("tache_interrompue", std::string("Tâche interrompue : ") + e.what());
            } catch (...) {
                answer = make_error("tache_interrompue", "Tâche interrompue : erreur inconnue");
            }
            reply(std::move(answer));
        }).detach();
    } catch (const std::system_error& e) {
        // Reached when the system cannot start a thread. The handler has not run, and the caller
        // still gets its answer, this time on its own thread.
        reply(make_error("tache_interrompue", std::string("Tâche interrompue : ") + e.what()));
    }
}

}  // namespace talvek
