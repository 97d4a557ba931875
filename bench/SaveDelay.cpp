// pg_delay_save_ratio: a save of a 200-unit contract that changes three
// units, through a proxy that holds every answer of the server 0.5 ms (a
// local network), over the same save on loopback. A save costs a handful of
// round trips plus one per changed row, so the network adds little.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bench.h"
#include "Child.h"
#include "DelayProxy.h"
#include "Fixtures.h"
#include "Postgres.h"
#include "data/DNmUndie.h"
#include "forms/UNmUndie.h"
#include "library/DLLUFORM.h"
#include "rtl/SysUtils.h"
#include "server/Backend.h"
#include "vcl/Grids.h"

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

double SaveMillis(const Context& ctx, const db::ConnectionParams& params) {
    const Results r = RunInChild("a save of 200 units", [&](Results& out) {
        LoadModule(params, 1);
        TDtmNmUndie& dm = *DtmNmUndie;
        vcl::TStringGrid& grid = *FrmNmUndie->SGUnidad;
        dm.QryEmpleados->First();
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
        LiberarFormas();
    });
    return Number(r, "ms");
}

void PgDelaySave(Context& ctx) {
    const auto admin = PostgresFromEnvironment();
    if (!admin) {
        return;  // no server configured: no PostgreSQL figures
    }
    const PgSchema schema(*admin, "rrhh_bench_save_");
    FillQuickShape(*server::OpenBackend(schema.Params()), 1, 20);
    const double loopback = SaveMillis(ctx, schema.Params());
    const DelayProxy proxy(PostgresSocket(rtl::ToUtf8(schema.Params().server)),
                           std::chrono::microseconds(500));
    const double delayed = SaveMillis(ctx, proxy.Through(schema.Params()));
    ctx.Print("pg_save_200_units_ms", loopback);
    ctx.Print("pg_delay_save_ms", delayed);
    ctx.Print("pg_delay_save_ratio", delayed / loopback);
}

const RegisterFigure kPgDelaySave("pg_delay_save", PgDelaySave);

}  // namespace
}  // namespace bench
