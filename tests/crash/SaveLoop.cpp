// A clerk who never stops saving: loads the module on a database and saves
// complete splits of a company's contracts in turn, printing "saved" after
// each save that went through. The crash test kills it at random moments.
//
//   save_loop PROTOCOL SERVER USER COMPANY
//
// For PostgreSQL the password comes from the file RRHH_PG_PASSWORD_FILE.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CrashSplits.h"
#include "ModuleSession.h"
#include "data/DNmUndie.h"
#include "host/VClientDataSet.h"
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: save_loop PROTOCOL SERVER USER COMPANY\n");
        return 2;
    }
    db::ConnectionParams params;
    params.protocol = rtl::FromUtf8(argv[1]);
    params.server = rtl::FromUtf8(argv[2]);
    params.user = rtl::FromUtf8(argv[3]);
    if (const char* file = std::getenv("RRHH_PG_PASSWORD_FILE");
        file && params.protocol != u"sqlite") {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        params.password = rtl::FromUtf8(line);
    }
    const int company = std::atoi(argv[4]);
    try {
        testing_support::ModuleSession session(params, company, "loop");
        TDtmNmUndie& dm = session.Dm();
        std::vector<std::pair<double, std::string>> contracts;
        for (dm.QryEmpleados->First(); !dm.QryEmpleados->Eof(); dm.QryEmpleados->Next()) {
            contracts.emplace_back(dm.QryEmpleadoscod_empl->AsFloat(),
                                   rtl::ToUtf8(dm.QryEmpleadosnro_cont->AsString()));
        }
        for (unsigned long i = 0;; ++i) {
            const auto& [employee, contract] = contracts[i % contracts.size()];
            session.GoToContract(employee, contract);
            dm.PorcentajeEmpleado();
            const crash_test::Split& split =
                crash_test::kSplits[(i / contracts.size()) % crash_test::kSplits.size()];
            std::vector<std::string> texts;
            for (const auto& [unit, percentage] : split) {
                (void)unit;
                texts.push_back(rtl::ToUtf8(rtl::FloatToStr(percentage)));
            }
            session.TypePercentages(texts);
            dm.GuardarEmpleado();
            std::printf("saved\n");
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save_loop: %s\n", e.what());
        return 1;
    }
}
