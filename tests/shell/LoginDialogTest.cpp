// The login dialog of the interactive program: asked by a shared server
// that wants a password, answered by the user, or cancelled.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "shell/Login.h"
#include "shell/LoginDialog.h"
#include "shell/Options.h"
#include "tests/support/ServerTestDatabase.h"

namespace {

// Environment variables set for one scope.
class EnvScope {
  public:
    // Each old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the variable changes.
    explicit EnvScope(std::vector<std::pair<std::string, std::string>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old != nullptr, old != nullptr ? old : ""});
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // A variable that did not exist before is removed, not left behind as an empty one, which a
    // library may treat differently.
    ~EnvScope() {
        for (const Saved& s : saved_) {
            if (s.had) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
    }

  private:
    struct Saved {
        std::string name;
        // Tells a variable that was unset from one that was set to an empty value; `value` is
        // empty in both cases.
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// Answers each login dialog in turn with the next of `answers` (typed, then
// Return); an empty answer cancels. Keeps the messages the dialogs showed.
class LoginAnswers {
  public:
    // Create it before the call that opens the dialog: that call blocks the test, and only the
    // timer, run by the dialog's own event loop, can then type the answer.
    explicit LoginAnswers(std::vector<std::string> answers) : answers_(std::move(answers)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] { Answer(); });
        poll_.start(30);
    }
    const std::vector<std::string>& Shown() const { return shown_; }

  private:
    // Runs on each tick and does nothing until a login dialog is the active modal window.
    void Answer() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "LoginDialog" ||
            dialog->property("answered").toBool()) {
            return;
        }
        // Marked before any key is sent, so a later tick that still finds this dialog open does
        // not answer it twice. The next dialog is a new widget without the property, which reads
        // as false.
        dialog->setProperty("answered", true);
        std::string text;
        // The text of every label is joined, so a test can search for a message without knowing
        // which label carries it.
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            text += label->text().toStdString() + "\n";
        }
        shown_.push_back(text);
        // The dialog was just added to shown_, so the first one has size 1 and takes answers_[0].
        // When the answers run out the result is empty and the dialog is cancelled, so an
        // unexpected extra dialog does not leave the test waiting.
        const std::string answer =
            shown_.size() <= answers_.size() ? answers_[shown_.size() - 1] : "";
        if (answer.empty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto* password = dialog->findChild<QLineEdit*>("password");
        ASSERT_NE(password, nullptr);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, QString::fromStdString(answer));
        QTest::keyClick(password, Qt::Key_Return);
    }

    std::vector<std::string> answers_;
    std::vector<std::string> shown_;
    // Declared last and so destroyed first: the timer is gone before the vectors its callback
    // uses.
    QTimer poll_;
};

TEST(LoginDialog, AsksUntilThePasswordIsRightAndMayBeCancelled) {
    REQUIRE_BACKEND(testdb::Kind::PostgreSQL);
    auto pg = testdb::TestDatabase::Create(testdb::Kind::PostgreSQL, server::DemoSize::Empty);
    const db::ConnectionParams& p = pg->Params();
    // What libpq finds by itself is wrong, so the server asks.
    EnvScope env({{"PGPASSWORD", "Equivocada-del-entorno"}, {"PGPASSFILE", "/nonexistent/pgpass"}});
    // The server and the user are given but no password, so the right one can only come from the
    // dialog.
    shell::Options options;
    options.server = rtl::ToUtf8(p.server);
    options.user = rtl::ToUtf8(p.user);

    {
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        LoginAnswers answers({"Otra-Equivocada", rtl::ToUtf8(p.password)});
        // AskPassword is passed as the function to call when a password is needed; here it runs
        // twice, once for the wrong answer and once for the right one.
        const shell::Login login = shell::PrepareLogin(options, shell::AskPassword);
        EXPECT_EQ(login.connection.password, p.password);
        // The flag was set to 1 just before the login, so a 0 here can only have been set during
        // it. It is put back to 1 afterwards for the rest of the test process.
        EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0)
            << "a process holding a password leaves no core dump";
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        EXPECT_EQ(login.company, u"0") << "an empty database has no company 1";
        ASSERT_EQ(answers.Shown().size(), 2u);
        EXPECT_NE(answers.Shown()[1].find("password authentication failed"), std::string::npos)
            << answers.Shown()[1];
        // The second dialog explains the refusal, but must not repeat the password that was just
        // typed.
        EXPECT_EQ(answers.Shown()[1].find("Otra-Equivocada"), std::string::npos);
    }
    {
        LoginAnswers cancel({""});
        try {
            shell::PrepareLogin(options, shell::AskPassword);
            ADD_FAILURE() << "a cancelled login connects";
        } catch (const rtl::EConnectionError& e) {
            EXPECT_EQ(rtl::ToUtf8(e.Message()), "Inicio de sesión cancelado");
        }
        // Cancelling ends the login at once; the question is not asked again.
        EXPECT_EQ(cancel.Shown().size(), 1u);
    }
}

// What a server said (one reached without verify-full may say anything)
// shows as plain text: its tags, not a heading and a link.
TEST(LoginDialog, TheServersWordsShowAsPlainText) {
    const std::string said =
        "<h2>Sesión vencida</h2><a href=\"http://e.example/\">Escriba aquí</a>";
    // Starts as a value other than the expected one, so the test fails if no label with the
    // message is found.
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || dialog->objectName() != "LoginDialog") {
            return;
        }
        // Stopped first, so the dialog is examined and closed only once.
        poll.stop();
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            // text() returns the string as it was set, tags included, whatever the format, so the
            // label is found even if it would draw the message as rich text.
            if (label->text().toStdString() == said) {
                format = label->textFormat();
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    poll.start(30);
    // Blocks until the timer sends Escape; a cancelled dialog returns no value.
    EXPECT_FALSE(shell::AskPassword("ana", said).has_value());
    EXPECT_EQ(format, Qt::PlainText);
}

}  // namespace
