// The shared server across machines: connections over TLS as libpq makes
// them, and a login that asks libpq, not the server's words, whether a
// password is wanted.
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/rtl/Exceptions.h"
#include "server/DatabaseCreation.h"
#include "shell/Login.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;
using testing_support::PdfText;

// Sets variables of the test's own environment for a scope (empty: unset).
class EnvScope {
  public:
    explicit EnvScope(const std::map<std::string, std::string>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
    }
    ~EnvScope() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// verify-full checks both the authority and the name; require only
// encrypts; the server takes nothing but TLS over the network.
TEST_F(Program, VerifyFullWithTheRightRootConnectsAndAnythingElseIsRefused) {
    REQUIRE_BACKEND(testdb::Kind::PostgreSQL);
    REQUIRE_TLS();
    REQUIRE_TOOL("pdftotext");
    const testdb::TlsEndpoint tls = *testdb::TlsFromEnvironment();
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
    const db::ConnectionParams& p = pg->Params();
    auto admin = server::OpenBackend(p);
    const std::string schema = PgText(*admin, "SELECT current_schema()");
    const std::string company =
        PgText(*admin, "SELECT TRIM(NOM_EMPR) FROM GN_EMPRE WHERE COD_EMPR = 1");
    auto uri = [&](const std::string& host, const std::string& query) {
        return "postgresql://" + host + ":" + tls.port + "/rrhh_test?" + query +
               "&options=-c%20search_path%3D" + schema;
    };
    const std::string verifyFull = "sslmode=verify-full&sslrootcert=" + tls.root;
    // A home of its own: no ~/.postgresql/root.crt unless the case puts one.
    const fs::path home = folder / "home";
    fs::create_directories(home);
    const std::map<std::string, std::string> env = {{"PGPASSWORD", rtl::ToUtf8(p.password)},
                                                    {"PGPASSFILE", Path("no-pgpass")},
                                                    {"HOME", home.string()}};
    const std::string user = rtl::ToUtf8(p.user);

    const std::string pdf = Path("tls.pdf");
    const Outcome run =
        Rrhh({"--server", uri(tls.host, verifyFull), "--user", user, "--report-pdf", pdf}, env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(PdfText(pdf), company));

    auto encrypted = [&](const std::string& text) {
        EnvScope scope({{"HOME", home.string()}});
        db::ConnectionParams over = p;
        over.server = rtl::FromUtf8(text);
        auto backend = server::OpenBackend(over);
        return PgText(*backend,
                      "SELECT CAST(ssl AS TEXT) FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    };
    EXPECT_EQ(encrypted(uri(tls.host, verifyFull)), "true");
    // require encrypts too, but does not check who answers: a name the
    // certificate does not hold is let through.
    EXPECT_EQ(encrypted(uri("127.0.0.1", "sslmode=require")), "true");

    struct Refusal {
        const char* what;
        std::string uri;
        const char* says;  // a part of libpq's or the server's words in any language
    };
    const Refusal refusals[] = {
        {"a root that signed nothing of the server's",
         uri(tls.host, "sslmode=verify-full&sslrootcert=" + tls.otherRoot),
         "certificate verify failed"},
        {"a name the certificate does not hold", uri("127.0.0.1", verifyFull),
         "does not match host name \"127.0.0.1\""},
        {"no TLS: the server takes only TLS over the network", uri(tls.host, "sslmode=disable"),
         "no encryption"},
        {"verify-full with no root to check against", uri(tls.host, "sslmode=verify-full"),
         ".postgresql/root.crt"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        fs::remove(pdf);
        const Outcome refused = Rrhh({"--server", r.uri, "--user", user, "--report-pdf", pdf}, env);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
        EXPECT_TRUE(refused.err.starts_with("rrhh: No se pudo conectar con PostgreSQL: "))
            << refused.err;
        EXPECT_TRUE(Contains(refused.err, r.says)) << refused.err;
        EXPECT_FALSE(fs::exists(pdf));
    }

    // ~/.postgresql/root.crt is the root libpq reads when none is named.
    fs::create_directories(home / ".postgresql");
    fs::copy_file(tls.root, home / ".postgresql" / "root.crt");
    const Outcome byDefault = Rrhh(
        {"--server", uri(tls.host, "sslmode=verify-full"), "--user", user, "--report-pdf", pdf},
        env);
    EXPECT_EQ(byDefault.status, 0) << byDefault.err;
}

// A server that speaks another language: the dialog still comes, because
// libpq says that the server wants a password, or refused the one it got.
TEST(Login, ThePasswordDialogFollowsLibpqWhateverTheServersLanguage) {
    REQUIRE_BACKEND(testdb::Kind::PostgreSQL);
    const char* language = "de_DE.UTF-8";
    if (locale_t l = newlocale(LC_ALL_MASK, language, nullptr)) {
        freelocale(l);
    } else {
        if (testing_support::OnCi()) {
            FAIL() << "CI=true but the locale " << language
                   << " is missing (scripts/install-deps makes it)";
        }
        GTEST_SKIP() << "the locale " << language << " is not on this machine";
    }
    const testdb::PrivateServer german(
        (fs::temp_directory_path() / ("rrhh_login_" + std::to_string(getpid()))).string(),
        {"--messages", language});
    ASSERT_TRUE(german.Running()) << german.Failure();
    const std::string right = german.Password();
    const db::ConnectionParams owner = german.Owner();
    server::CreateDatabase(owner, server::DemoSize::Empty);

    shell::Options options;
    options.server = german.Export("RRHH_PG_URI");
    options.user = german.Export("RRHH_PG_USER");
    struct Case {
        const char* what;
        std::string envPassword;           // PGPASSWORD; empty: none
        std::vector<std::string> answers;  // typed into the dialog in turn; "" cancels
        size_t asked;                      // dialogs shown
        std::string error;                 // empty: the login works
    };
    const Case cases[] = {
        {"no password anywhere", "", {right}, 1, ""},
        {"a wrong one in the environment, then a wrong one typed",
         "Falsch-1234",
         {"Falsch-5678", right},
         2,
         ""},
        {"three wrong ones",
         "",
         {"Falsch-1", "Falsch-2", "Falsch-3"},
         3,
         "Passwort-Authentifizierung"},
        {"cancelled", "Falsch-1234", {""}, 1, "Inicio de sesión cancelado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnvScope env({{"PGPASSWORD", c.envPassword}, {"PGPASSFILE", "/nonexistent/pgpass"}});
        std::vector<std::string> shown;
        const shell::PasswordPrompt prompt =
            [&](const std::string&, const std::string& error) -> std::optional<rtl::String> {
            shown.push_back(error);
            const std::string& answer = c.answers.at(shown.size() - 1);
            if (answer.empty()) {
                return std::nullopt;
            }
            return rtl::FromUtf8(answer);
        };
        try {
            const shell::Login login = shell::PrepareLogin(options, prompt);
            EXPECT_EQ(c.error, "") << "logged in";
            EXPECT_EQ(rtl::ToUtf8(login.connection.password), right);
        } catch (const rtl::EConnectionError& e) {
            EXPECT_TRUE(Contains(rtl::ToUtf8(e.Message()), c.error)) << e.what();
            EXPECT_NE(c.error, "") << e.what();
        }
        EXPECT_EQ(shown.size(), c.asked);
        if (shown.size() >= 2) {
            // The server's own words, in its language.
            EXPECT_TRUE(Contains(shown[1], "Passwort-Authentifizierung")) << shown[1];
        }
    }
    // A batch run has no dialog: the refusal is the error.
    EnvScope env({{"PGPASSWORD", "Falsch-1234"}, {"PGPASSFILE", "/nonexistent/pgpass"}});
    EXPECT_THROW(shell::PrepareLogin(options), rtl::EConnectionError);
}

}  // namespace
