#include "shell/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace shell {

namespace {

[[noreturn]] void NoStandardOutput(int error) {
    throw rtl::EInOutError(u"No se puede escribir en la salida estándar: " +
                           rtl::SysErrorMessage(error));
}

}  // namespace

StandardOutput::~StandardOutput() {
    if (!folder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
}

std::string StandardOutput::Target(const std::string& path, const std::string& extension) {
    if (path != kStandardOutputName) {
        return path;
    }
    if (folder_.empty()) {
        std::error_code ec;
        std::string name = std::filesystem::temp_directory_path(ec).string();
        name += "/rrhh-salida.XXXXXX";
        std::vector<char> buffer(name.begin(), name.end());
        buffer.push_back('\0');
        if (ec || ::mkdtemp(buffer.data()) == nullptr) {
            throw rtl::EInOutError(
                u"No se puede crear la carpeta temporal de la salida estándar: " +
                rtl::SysErrorMessage(ec ? ec.value() : errno));
        }
        folder_ = buffer.data();
    }
    file_ = folder_ + "/salida." + extension;
    return file_;
}

void StandardOutput::Send() {
    if (file_.empty()) {
        return;
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> chunk(1 << 16);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const char* at = chunk.data();
        auto left = static_cast<size_t>(in.gcount());
        while (left > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, at, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                NoStandardOutput(n < 0 ? errno : EIO);
            }
            at += n;
            left -= static_cast<size_t>(n);
        }
    }
    if (in.bad()) {
        NoStandardOutput(EIO);
    }
}

}  // namespace shell
