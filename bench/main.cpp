// rrhh-bench [--quick] [figure...]: runs the registered figures (all by
// default) and prints one "name: value" line per result.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/Bench.h"

namespace bench {

void Context::Print(const std::string& name, double value) const {
    // Three decimals with a point, whatever the locale.
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    std::printf("%s: %.*s\n", name.c_str(), static_cast<int>(r.ptr - text), text);
    // Flushed at once, so that a later figure that ends the process does not lose the lines before
    // it.
    std::fflush(stdout);
}

std::vector<Figure>& Figures() {
    // Built at the first call, so that a registration run during static initialization, in
    // whatever order the source files take, finds the vector ready.
    static std::vector<Figure> figures;
    return figures;
}

}  // namespace bench

int main(int argc, char** argv) {
    bench::Context ctx;
    std::vector<std::string> wanted;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            ctx.quick = true;
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: rrhh-bench [--quick] [figure...]\nfigures:");
            for (const auto& f : bench::Figures()) {
                std::printf(" %s", f.name);
            }
            std::printf("\n");
            return 0;
        } else {
            wanted.emplace_back(argv[i]);
        }
    }
    namespace fs = std::filesystem;
    // The process id keeps two runs at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("rrhh-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    ctx.workDir = dir.string();
    int status = 0;
    for (const auto& f : bench::Figures()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), f.name) == wanted.end()) {
            continue;
        }
        try {
            // A figure that throws costs only its own remaining results: the others still run, and
            // the exit status becomes 1.
            f.run(ctx);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", f.name, e.what());
            status = 1;
        }
    }
    std::error_code ec;
    // With the error code, a directory that cannot be removed neither throws nor changes the
    // status.
    fs::remove_all(dir, ec);
    return status;
}
