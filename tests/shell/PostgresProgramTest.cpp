// The rrhh program on the private PostgreSQL server: the batch report and the
// passwords it never repeats.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "framework/QConsultaEjemplo.h"
#include "framework/QHistorial.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/shell/ProgramFixture.h"
#include "tests/support/ModuleSession.h"
#include "tests/support/Regional.h"
#include "tests/support/ServerTestDatabase.h"
#include "tests/support/Tools.h"

namespace {

namespace fs = std::filesystem;
using namespace shell_test;
using testing_support::PdfText;

#define REQUIRE_POSTGRES() REQUIRE_BACKEND(::testdb::Kind::PostgreSQL)

// Whether `text` shows `secret` or a good part of it (a server may cut what
// it repeats).
bool Shows(const std::string& text, const std::string& secret) {
    // A secret shorter than ten characters is looked for whole, and an empty one counts as shown.
    const size_t part = std::min<size_t>(secret.size(), 10);
    // Slides a window of `part` characters along the secret: for Equivocada-4711, 15 long, the
    // starts 0 to 5 are tried, and any ten consecutive characters in the text are enough.
    for (size_t at = 0; at + part <= secret.size(); ++at) {
        if (text.find(secret.substr(at, part)) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One database serves three runs: a report that works, an attempt to create the schema again, and
// a report with a wrong password, which must fail without writing the PDF.
TEST_F(Program, PostgresBatchReportAndAWrongPasswordThatIsNeverShown) {
    REQUIRE_POSTGRES();
    REQUIRE_TOOL("pdftotext");
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Small);
    const db::ConnectionParams& p = pg->Params();
    const std::string uri = rtl::ToUtf8(p.server);
    const std::string user = rtl::ToUtf8(p.user);
    const std::string pdf = Path("pg.pdf");
    // libpq takes the password from the environment, as a user's session would.
    const std::map<std::string, std::string> goodEnv = {{"PGPASSWORD", rtl::ToUtf8(p.password)},
                                                        {"PGPASSFILE", Path("no-pgpass")}};

    const Outcome run = Rrhh({"--server", uri, "--user", user, "--report-pdf", pdf}, goodEnv);
    ASSERT_EQ(run.status, 0) << run.err;
    // A second connection, opened by the test itself, supplies the expected values, so the PDF is
    // compared with the database and not with the program's own account of it.
    auto direct = server::OpenBackend(p);
    const std::string text = PdfText(pdf);
    EXPECT_TRUE(Contains(text, PgText(*direct,
                                      "SELECT TRIM(NOM_EMPR) FROM GN_EMPRE "
                                      "WHERE COD_EMPR = 1")));
    EXPECT_TRUE(Contains(
        text, "Número de Registros de Detalle: " + PgText(*direct,
                                                          "SELECT CAST(COUNT(*) AS TEXT) FROM "
                                                          "NM_UNDIE WHERE COD_EMPR = 1")));

    // The schema is already there, so creating it is refused and reported with status 1.
    const Outcome again = Rrhh({"--server", uri, "--user", user, "--create-db", "small"}, goodEnv);
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.starts_with("rrhh: El esquema ya existe")) << again.err;

    const std::string wrong = "Clave-Equivocada-7391";
    // The first run left this file; without removing it, the last check could not tell whether the
    // refused run wrote one.
    fs::remove(pdf);
    // PGPASSFILE names a file the test does not create, so libpq cannot pick up a working password
    // from the user's own ~/.pgpass.
    const Outcome refused = Rrhh({"--server", uri, "--user", user, "--report-pdf", pdf},
                                 {{"PGPASSWORD", wrong}, {"PGPASSFILE", Path("no-pgpass")}});
    EXPECT_EQ(refused.status, 1);
    // A single line, even though the message includes what the server said.
    EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
    EXPECT_TRUE(refused.err.starts_with("rrhh: No se pudo conectar con PostgreSQL")) << refused.err;
    EXPECT_TRUE(Contains(refused.err, "password authentication failed")) << refused.err;
    // Both streams are searched, since the password must not turn up in the normal output either.
    EXPECT_FALSE(Contains(refused.err + refused.out, wrong));
    EXPECT_FALSE(fs::exists(pdf));
}

// Wherever a password comes from, and whatever libpq or the server says
// about the connection, the program's output never holds it.
TEST_F(Program, NoPasswordEverAppearsInWhatTheProgramSays) {
    REQUIRE_POSTGRES();
    // Dereferenced without a test, so the requirement above has to come first.
    const db::ConnectionParams p = *testdb::PostgresFromEnvironment();
    const std::string uri = rtl::ToUtf8(p.server);  // postgresql:///db?host=/socket
    const std::string user = rtl::ToUtf8(p.user);
    const std::string right = rtl::ToUtf8(p.password);
    // Keeps the part from the '?' on, which carries the host, so that addresses with another user
    // or database still reach the same server. The address must contain a '?', or substr throws.
    const std::string query = uri.substr(uri.find('?'));
    const std::string refusal =
        "rrhh: La dirección del servidor PostgreSQL lleva una contraseña y no se usó";
    // A ~/.pgpass that holds the right password for every database.
    const std::string pgpass = Path("pgpass");
    {
        // The inner block closes the stream, so the line is on disk before any program reads it.
        // The three asterisks match every host, port and database.
        std::ofstream out(pgpass);
        out << "*:*:*:" << user << ":" << right << "\n";
    }
    // On Unix, libpq ignores a password file that its group or others can read, and the case that
    // depends on this file would then have no password.
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        std::string uri;
        std::map<std::string, std::string> env;
        // Holds each form the password can take: %41 is the letter A, so Top%41Secret must not
        // appear as written nor decoded as TopASecret.
        std::vector<std::string> secrets;  // none of them may appear
        std::string starts;                // the error line
    };
    const std::map<std::string, std::string> noPass = {{"PGPASSFILE", Path("no-pgpass")}};
    // emplace adds the entry only when the key is absent, so a case that brings its own PGPASSFILE
    // would keep it.
    auto with = [&](std::map<std::string, std::string> env) {
        env.emplace("PGPASSFILE", Path("no-pgpass"));
        return env;
    };
    // The first four cases put a password in the address, in URI or key=value form, and expect the
    // same refusal. The others keep it out of the address and fail while connecting. %ZZ is not
    // valid hexadecimal, so that address cannot be decoded at all.
    const Case cases[] = {
        {"malformed percent-encoding",
         "postgresql://" + user + ":Top%ZZSecret@/rrhh_test" + query,
         noPass,
         {"Top%ZZSecret"},
         refusal},
        {"percent-encoded password",
         "postgresql://" + user + ":Top%41Secret@/rrhh_test" + query,
         noPass,
         {"Top%41Secret", "TopASecret"},
         refusal},
        {"password as a query parameter",
         uri + "&password=TopSecret",
         noPass,
         {"TopSecret"},
         refusal},
        {"password in key=value form",
         "dbname=rrhh_test password='Top Secret' " + query.substr(1),
         noPass,
         {"Top Secret"},
         refusal},
        {"wrong host, password from PGPASSWORD",
         "postgresql:///rrhh_test?host=" + Path("nada"),
         with({{"PGPASSWORD", right}}),
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
        {"wrong password from PGPASSWORD",
         uri,
         with({{"PGPASSWORD", "Equivocada-4711"}}),
         {"Equivocada-4711"},
         "rrhh: No se pudo conectar con PostgreSQL"},
        // The server repeats the database's name, which here is the
        // password: masked by its value, whatever the message.
        {"the server repeating PGPASSWORD's value",
         "postgresql:///" + right + query,
         with({{"PGPASSWORD", right}}),
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
        {"the server repeating ~/.pgpass's value",
         "postgresql:///" + right + query,
         {{"PGPASSFILE", pgpass}},
         {right},
         "rrhh: No se pudo conectar con PostgreSQL"},
    };
    // Each case must fail with one line that starts as expected, show no secret in either stream
    // and leave no PDF. As no run creates r.pdf, all the cases can share the name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run =
            Rrhh({"--server", c.uri, "--user", user, "--report-pdf", Path("r.pdf")}, c.env);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
        EXPECT_TRUE(run.err.starts_with(c.starts)) << run.err;
        for (const std::string& secret : c.secrets) {
            // Shows also catches a shortened copy, since a server may cut a long database name in
            // its message.
            EXPECT_FALSE(Shows(run.err + run.out, secret)) << run.err;
        }
        EXPECT_FALSE(fs::exists(Path("r.pdf")));
    }
}

}  // namespace
