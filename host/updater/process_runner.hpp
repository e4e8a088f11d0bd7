#pragma once

#include <functional>
#include <string>
#include <vector>

#include "result.hpp"

namespace talvek {

struct ProcessOutput {
    int exit_code{-1};
    std::string out;
    std::string err;
};

// Runs a program found on the search path with exactly these arguments (no shell ever reads
// them), waits for it and collects both outputs. Fails with the system's error text when the
// program cannot be started.
using ProcessRunner = std::function<Result<ProcessOutput>(const std::vector<std::string>& argv)>;

Result<ProcessOutput> run_process(const std::vector<std::string>& argv);

}  // namespace talvek
