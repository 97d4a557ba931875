// pg_delay_save_ratio: a save of a 200-unit contract that changes three
// units, through a proxy that holds every answer of the server 0.5 ms (a
// local network), over the same save on loopback. A save costs a handful of
// round trips plus one per changed row, so the network adds little.
// pg_save_round_trips: the round trips of one such save, its reload
// included, counted by the proxy; pg_move_round_trips: those of one move to
// the next contract of the same employee (the list's Next and
// PorcentajeEmpleado, as contract_move times it).
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/Child.h"
#include "bench/DelayProxy.h"
#include "bench/Fixtures.h"
#include "bench/Postgres.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "server/Backend.h"

namespace bench {
namespace {

// Two splits of the grid's rows that differ in three of them.
std::vector<std::string> Split(bool first, int rows) {
    std::vector<std::string> out(static_cast<size_t>(rows), "0");
    out[0] = first ? "50" : "40";
    out[1] = first ? "30" : "35";
    out[2] = first ? "20" : "25";
    return out;
}

struct SaveRun {
    double ms = 0;
    double saveRoundTrips = 0;  // through the proxy only
    double moveRoundTrips = 0;
};

// The module on `params`, or with `delay` through a proxy of its own (made
// in the child, which counts the round trips there): the median save, and
// through the proxy the round trips of one save and of one move to the
// next contract of the same employee.
SaveRun Measure(const Context& ctx, const db::ConnectionParams& params,
                std::chrono::microseconds delay) {
    const Results r = RunInChild("a save of 200 units", [&](Results& out) {
        std::optional<DelayProxy> proxy;
        if (delay.count() > 0) {
            proxy.emplace(params, delay);
        }
        LoadModule(proxy ? proxy->Through(params) : params, 1);
        TDtmNmUndie& dm = *DtmNmUndie;
        vcl::TStringGrid& grid = *FrmNmUndie->SGUnidad;
        db::TDataSet& list = *dm.QryEmpleados;
        list.DisableControls();
        list.First();
        FrmNmUndie->AsignacionUnidades();
        dm.PorcentajeEmpleado();
        const int rows = grid.RowCount() - 1;
        if (rows < 3) {
            throw std::runtime_error("the contract's company has too few units");
        }
        bool first = true;
        auto save = [&] {
            const auto typed = Split(first, rows);
            for (int row = 1; row <= rows; ++row) {
                grid.SetCell(2, row, rtl::FromUtf8(typed[static_cast<size_t>(row - 1)]));
            }
            dm.GuardarEmpleado();
            first = !first;
        };
        const Timing t = ctx.quick ? Timing{5, 20, 5} : Timing{20, 50, 11};
        out["ms"] = ToText(MedianMicros(t, save) / 1000);
        if (proxy) {
            const uint64_t before = proxy->RoundTrips();
            save();
            out["save_round_trips"] = ToText(static_cast<double>(proxy->RoundTrips() - before));
            // Two contracts of one employee, not the first of the list: the
            // move onto the first of them, from the one before, readies the
            // statements; the counted move goes to a contract not read yet.
            std::vector<double> employees;
            for (list.First(); !list.Eof(); list.Next()) {
                employees.push_back(dm.QryEmpleadoscod_empl->AsFloat());
            }
            size_t k = 1;
            while (k + 1 < employees.size() && employees[k] != employees[k + 1]) {
                ++k;
            }
            if (k + 1 >= employees.size()) {
                throw std::runtime_error("no employee with two contracts");
            }
            list.SetRecNo(static_cast<int>(k));  // 1-based: the one before
            dm.PorcentajeEmpleado();
            list.Next();
            dm.PorcentajeEmpleado();
            const uint64_t atMove = proxy->RoundTrips();
            list.Next();
            dm.PorcentajeEmpleado();
            out["move_round_trips"] = ToText(static_cast<double>(proxy->RoundTrips() - atMove));
        }
        list.EnableControls();
        LiberarFormas();
    });
    SaveRun run;
    run.ms = Number(r, "ms");
    if (delay.count() > 0) {
        run.saveRoundTrips = Number(r, "save_round_trips");
        run.moveRoundTrips = Number(r, "move_round_trips");
    }
    return run;
}

void PgDelaySave(Context& ctx) {
    const auto admin = PostgresFromEnvironment();
    if (!admin) {
        return;  // no server configured: no PostgreSQL figures
    }
    const PgSchema schema(*admin, "rrhh_bench_save_");
    FillQuickShape(*server::OpenBackend(schema.Params()), 1, 20);
    const SaveRun loopback = Measure(ctx, schema.Params(), std::chrono::microseconds(0));
    const SaveRun delayed = Measure(ctx, schema.Params(), std::chrono::microseconds(500));
    ctx.Print("pg_save_200_units_ms", loopback.ms);
    ctx.Print("pg_delay_save_ms", delayed.ms);
    ctx.Print("pg_delay_save_ratio", delayed.ms / loopback.ms);
    ctx.Print("pg_save_round_trips", delayed.saveRoundTrips);
    ctx.Print("pg_move_round_trips", delayed.moveRoundTrips);
}

const RegisterFigure kPgDelaySave("pg_delay_save", PgDelaySave);

}  // namespace
}  // namespace bench
