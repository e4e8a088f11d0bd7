#include "platform/safe_write.hpp"

#include "platform/partial_file.hpp"

namespace talvek {

std::optional<std::string> replace_file(const std::filesystem::path& target, const std::string& bytes) {
    PartialFile file(target);
    if (auto failure = file.open()) return failure;
    if (auto failure = file.append(bytes)) return failure;  // the destructor removes the partial file
    return file.commit();
}

}  // namespace talvek
