// A clerk at the window, as fast as the program lets one go: loads the
// module on a database and, contract after contract, picks the contract in
// the list, types a complete split key by key and clicks save, through the
// same input entry points the window uses.
//
//   clerk PROTOCOL SERVER USER COMPANY [--seconds S] [--offset K] [CONTRACT...]
//
// Without contracts it takes every contract of the company; without
// --seconds it goes on until it is killed. After a refusal it does what a
// clerk does: presses Cancelar, which loads what is stored, types its split
// again and saves again; after a lost connection it saves again, her typing
// being still on the grid; until the save goes through.
// It prints a line per attempt and what came of it:
//   saving CONTRACT SPLIT                  the save button is pressed
//   saved CONTRACT SPLIT MICROSECONDS      the save was told as stored
//   shown CONTRACT MESSAGE                 the window showed a message
//   found CONTRACT SPLIT                   after a refusal, the load showed
//                                          the split stored already
//   lost CONTRACT SPLIT                    after a failure, the grid no
//                                          longer showed what she typed
// and at the end "last CONTRACT SPLIT" per contract it saved and
// "done SAVES SHOWN SERVER_FAILURES". For PostgreSQL the password comes from
// the file RRHH_PG_PASSWORD_FILE.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/QRejilla.h"
#include "framework/VClientDataSet.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Services.h"
#include "tests/clerks/ClerkSplits.h"
#include "tests/support/ModuleSession.h"

namespace {

using Clock = std::chrono::steady_clock;

// The start of the message of a save that was stored and whose reload failed.
constexpr char kStoredButNotLoaded[] = "Se guardó la distribución, pero";

db::ConnectionParams Connection(char** argv) {
    db::ConnectionParams params;
    params.protocol = rtl::FromUtf8(argv[1]);
    params.server = rtl::FromUtf8(argv[2]);
    params.user = rtl::FromUtf8(argv[3]);
    const char* file = std::getenv("RRHH_PG_PASSWORD_FILE");
    if (file != nullptr && params.protocol != u"sqlite") {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        params.password = rtl::FromUtf8(line);
    }
    return params;
}

// What the grid's row `r` holds for `split`.
rtl::String TextOf(const clerk_test::Split& split, int r) {
    return rtl::FloatToStr(r <= static_cast<int>(split.size()) ? split[r - 1] : 0);
}

bool ShowsSplit(const TFrmNmUndie& form, const clerk_test::Split& split) {
    for (int r = 1; r < form.SGUnidad->RowCount(); ++r) {
        if (form.SGUnidad->Cell(2, r) != TextOf(split, r)) {
            return false;
        }
    }
    return true;
}

// Types `split` into the unit grid, the cells that change only, key by
// key; whether any changed.
bool TypeSplit(TFrmNmUndie& form, const clerk_test::Split& split) {
    bool typed = false;
    for (int r = 1; r < form.SGUnidad->RowCount(); ++r) {
        const rtl::String text = TextOf(split, r);
        if (form.SGUnidad->Cell(2, r) != text) {
            vcl::SelectCell(form.SGUnidad, 2, r);
            vcl::SendText(form.SGUnidad, text);
            typed = true;
        }
    }
    return typed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: clerk PROTOCOL SERVER USER COMPANY [--seconds S] [--offset K] "
                     "[CONTRACT...]\n");
        return 2;
    }
    double seconds = 0;
    size_t offset = 0;
    std::vector<std::string> wanted;
    for (int i = 5; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--offset" && i + 1 < argc) {
            offset = static_cast<size_t>(std::atoi(argv[++i]));
        } else {
            wanted.push_back(arg);
        }
    }
    try {
        testing_support::ModuleSession session(Connection(argv), std::atoi(argv[4]), "clerk");
        TDtmNmUndie& dm = session.Dm();
        TFrmNmUndie& form = session.Form();
        // The list's row of each contract the clerk works on.
        std::vector<std::pair<std::string, int>> contracts;
        for (dm.QryEmpleados->First(); !dm.QryEmpleados->Eof(); dm.QryEmpleados->Next()) {
            const std::string number =
                rtl::ToUtf8(rtl::TrimRight(dm.QryEmpleadosnro_cont->AsString()));
            bool take = wanted.empty();
            for (const std::string& w : wanted) {
                take = take || w == number;
            }
            if (take) {
                contracts.emplace_back(number, dm.QryEmpleados->RecNo());
            }
        }
        if (contracts.empty()) {
            std::fprintf(stderr, "clerk: no contract to work on\n");
            return 1;
        }
        const auto& errors = vcl::Services().DefaultErrorDisplay().Messages();
        std::map<std::string, size_t> last;
        unsigned long saves = 0;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        auto running = [&] { return seconds <= 0 || Clock::now() < end; };
        // Tells every message the window showed since `seen`; whether any.
        size_t seen = 0;
        auto told = [&](const std::string& number) {
            const bool any = errors.size() > seen;
            for (; seen < errors.size(); ++seen) {
                std::string text = rtl::ToUtf8(errors[seen]);
                std::replace(text.begin(), text.end(), '\n', ' ');  // one line each
                std::printf("shown %s %s\n", number.c_str(), text.c_str());
            }
            std::fflush(stdout);
            return any;
        };
        for (size_t i = 0; running(); ++i) {
            const auto& [number, row] = contracts[i % contracts.size()];
            const size_t splitIndex = (i / contracts.size() + offset) % clerk_test::kSplits.size();
            const clerk_test::Split& split = clerk_test::kSplits[splitIndex];
            vcl::SelectCell(form.DBGFrm, 0, row);
            told(number);
            // A clerk types only the cells that change, and saves only then.
            if (!TypeSplit(form, split)) {
                continue;
            }
            // A refusal (another clerk's save, a grid that is not the
            // contract's, an outcome nobody knows): she cancels, which loads
            // what is stored, types her split again and saves again. A lost
            // connection: her typing is still there, and after a moment she
            // saves again.
            while (running()) {
                std::printf("saving %s %zu\n", number.c_str(), splitIndex);
                std::fflush(stdout);
                const auto start = Clock::now();
                vcl::Click(form.BitBtnGuardar);
                const auto micros =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start)
                        .count();
                const bool message = told(number);
                const std::string what = message ? rtl::ToUtf8(errors.back()) : std::string();
                // Stored, whatever its reload did afterwards.
                if (!message || what.rfind(kStoredButNotLoaded, 0) == 0) {
                    ++saves;
                    last[number] = splitIndex;
                    std::printf("saved %s %zu %lld\n", number.c_str(), splitIndex,
                                static_cast<long long>(micros));
                    std::fflush(stdout);
                    break;
                }
                if (what.find("Cancele") == std::string::npos &&
                    what.find("conexión") != std::string::npos) {
                    if (!ShowsSplit(form, split)) {
                        std::printf("lost %s %zu\n", number.c_str(), splitIndex);
                        TypeSplit(form, split);
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                vcl::Click(form.BitBtnCancelar);
                if (told(number)) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                if (!TypeSplit(form, split)) {
                    // What is stored is her split already (a save whose
                    // outcome she was not told).
                    last[number] = splitIndex;
                    std::printf("found %s %zu\n", number.c_str(), splitIndex);
                    std::fflush(stdout);
                    break;
                }
            }
        }
        for (const auto& [number, split] : last) {
            std::printf("last %s %zu\n", number.c_str(), split);
        }
        std::printf("done %lu %zu %llu\n", saves, errors.size(),
                    static_cast<unsigned long long>(form.DCOMCnction->AppServer().FailureCount()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "clerk: %s\n", e.what());
        return 1;
    }
}
