#include "shell/Login.h"

#include <sys/prctl.h>

#include <filesystem>
#include <stdexcept>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Services.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/Schema.h"

namespace shell {

namespace {

constexpr int kPasswordAttempts = 3;

std::string MessageOf(const std::exception& e) {
    return rtl::ToUtf8(vcl::ExceptionMessage(e));
}

bool HasCompanyOne(server::Backend& backend) {
    const db::DataPacket packet =
        backend.Query(u"SELECT COD_EMPR FROM GN_EMPRE WHERE COD_EMPR = 1", {});
    return !packet.rows.empty();
}

// Connects once and keeps the password that worked. The dialog comes up
// when libpq says the server wants a password: none was given, or the one
// given was refused.
std::unique_ptr<server::Backend> Connect(db::ConnectionParams& params,
                                         const PasswordPrompt& prompt) {
    try {
        return server::OpenBackend(params);
    } catch (const server::EPasswordRequired& e) {
        if (!prompt) {
            throw;
        }
        std::string error = MessageOf(e);
        for (int attempt = 0;; ++attempt) {
            std::optional<rtl::String> password = prompt(rtl::ToUtf8(params.user), error);
            if (!password) {
                throw rtl::EConnectionError(u"Inicio de sesión cancelado");
            }
            params.password = std::move(*password);
            try {
                return server::OpenBackend(params);
            } catch (const server::EPasswordRequired& again) {
                if (attempt + 1 == kPasswordAttempts) {
                    throw;
                }
                error = MessageOf(again);
            }
        }
    }
}

}  // namespace

db::ConnectionParams ConnectionFromOptions(const Options& options) {
    db::ConnectionParams params;
    if (!options.server.empty()) {
        params.protocol = u"postgresql";
        params.server = rtl::FromUtf8(options.server);
        // Empty: the URI's user, PGUSER or the login name, as libpq chooses.
        params.user = rtl::FromUtf8(options.user);
    } else {
        params.protocol = u"sqlite";
        params.server = rtl::FromUtf8(options.db.empty() ? DefaultDatabasePath() : options.db);
        params.user = rtl::FromUtf8(options.user.empty() ? LoginName() : options.user);
    }
    return params;
}

Login PrepareLogin(const Options& options, const PasswordPrompt& prompt) {
    Login login;
    login.connection = ConnectionFromOptions(options);
    login.userCode = rtl::FromUtf8(options.user.empty() ? LoginName() : options.user);
    login.params = rtl::FromUtf8(options.params);

    if (options.server.empty() && options.db.empty()) {
        const std::string path = rtl::ToUtf8(login.connection.server);
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            server::CreateDatabase(login.connection, server::DemoSize::Small);
        }
    }

    if (!options.server.empty()) {
        // A PostgreSQL session holds a password (the dialog's, PGPASSWORD's,
        // the one libpq reads from ~/.pgpass): from now on the process
        // leaves no core dump and no other process may read its memory.
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
    std::unique_ptr<server::Backend> backend = Connect(login.connection, prompt);
    server::RequireSchema(*backend);
    if (!options.company.empty()) {
        login.company = rtl::FromUtf8(options.company);
    } else {
        login.company = HasCompanyOne(*backend) ? u"1" : u"0";
    }
    return login;
}

std::string CreateDatabaseFromOptions(const Options& options) {
    server::DemoSize size;
    if (!server::ParseDemoSize(options.createDb, size)) {
        throw std::invalid_argument("tamaño de demostración desconocido: " + options.createDb);
    }
    const db::ConnectionParams params = ConnectionFromOptions(options);
    server::CreateDatabase(params, size);
    // A URI may carry a password: it is not repeated.
    const std::string where = options.server.empty() ? options.db : "el servidor PostgreSQL";
    switch (size) {
        case server::DemoSize::Empty:
            return "Base de datos creada en " + where + ", vacía (sin datos de demostración)";
        case server::DemoSize::Small:
            return "Base de datos creada en " + where + " con los datos de demostración pequeños";
        case server::DemoSize::Large:
            break;
    }
    return "Base de datos creada en " + where + " con los datos de demostración grandes";
}

}  // namespace shell
