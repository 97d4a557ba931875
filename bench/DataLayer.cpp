// The data module's two heavy paths, run in-process on a real database and
// timed next to the same work done the fastest plain way with the back
// end's own API (DirectMirror):
//
// contract_move: one step through the contract list of a company: the move
// (QryEmpleados->Next(), whose calculated fields query the employee) and
// DtmNmUndie->PorcentajeEmpleado() (the contract's unit rows into the
// 200-row grid, then the stored total). The form runs PorcentajeEmpleado on
// such a move also from dtsFrmDataChange and DBEdit1Change; this times the
// data module's part, one Next plus one PorcentajeEmpleado, with the list's
// controls disabled. The floor: the employee query, the unit rows and the
// total, each prepared once with parameters.
//
// save_split: DtmNmUndie->GuardarEmpleado() on a contract that has all 200
// units stored, every percentage changed. The floor: each percentage parsed
// once and the check, then one transaction of prepared statements holding
// the contract's lock that reads the stored rows, writes the same 200
// changes and the same history rows as the module (none where a trigger of
// the schema writes them), commits, and reloads the grid and its total.
// The run checks that both saves add the same number of history rows.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/DirectMirror.h"
#include "bench/Fixtures.h"
#include "bench/Postgres.h"
#include "framework/Ugnnorma.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "server/Backend.h"
#include "server/DatabaseCreation.h"
#include "server/ParamRewrite.h"
#include "server/Schema.h"

namespace bench {
namespace {

// ---------------------------------------------------------------------------
// The module, loaded the way the host's load entry loads it.

class LoadedModule {
  public:
    explicit LoadedModule(const db::ConnectionParams& params) {
        LoadModule(params, kCompany);
        // The company change at start-up builds the grid already; building
        // it again keeps the benchmark independent of that.
        FrmNmUndie->AsignacionUnidades();
        Dm().PorcentajeEmpleado();
        if (FrmNmUndie->SGUnidad->RowCount() != kUnitsPerCompany + 1) {
            throw std::runtime_error("the unit grid does not hold the company's units");
        }
    }
    ~LoadedModule() { LiberarFormas(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    TDtmNmUndie& Dm() { return *DtmNmUndie; }
    vcl::TStringGrid& Grid() { return *FrmNmUndie->SGUnidad; }
    std::string Total() { return rtl::ToUtf8(FrmNmUndie->PnlTotal->Caption()); }

    // The grid's unit codes, for the direct paths' copy of it.
    DirectGrid EmptyGrid() {
        DirectGrid g;
        for (int r = 1; r < Grid().RowCount(); ++r) {
            g.units.push_back(rtl::ToUtf8(Grid().Cell(0, r)));
            g.percents.emplace_back("0");
        }
        return g;
    }

    Contract Current() {
        return {Dm().QryEmpleadoscod_empl->AsFloat(),
                rtl::ToUtf8(Dm().QryEmpleadosnro_cont->AsString())};
    }

    // The contract list in its own order; leaves it on the first record.
    std::vector<Contract> Contracts() {
        std::vector<Contract> out;
        db::TDataSet* list = Dm().QryEmpleados;
        list->DisableControls();
        for (list->First(); !list->Eof(); list->Next()) {
            out.push_back(Current());
        }
        list->First();
        list->EnableControls();
        return out;
    }

    // The module's grid must show what the direct path computed.
    void ExpectSameAs(const DirectGrid& direct, const char* what) {
        bool same = Total() == direct.total;
        for (int r = 1; same && r < Grid().RowCount(); ++r) {
            same = rtl::ToUtf8(Grid().Cell(2, r)) == direct.percents[static_cast<size_t>(r - 1)];
        }
        if (!same) {
            throw std::runtime_error(std::string(what) + ": the module shows " + Total() +
                                     ", the direct path " + direct.total);
        }
    }
};

// ---------------------------------------------------------------------------
// The figures.

Timing MoveTiming(const Context& ctx) {
    // Full: 10,000 timed moves, one pass over a company's contracts.
    return ctx.quick ? Timing{100, 250, 4} : Timing{500, 1000, 10};
}

Timing SaveTiming(const Context& ctx) {
    return ctx.quick ? Timing{2, 1, 11} : Timing{4, 1, 41};
}

// One Next plus one PorcentajeEmpleado per move. The list's controls are
// off, so the form's own reloads on a move (dtsFrmDataChange, DBEdit1Change)
// stay out of the figure.
void MeasureContractMove(const Context& ctx, const std::string& prefix, LoadedModule& module,
                         DirectBackend& direct) {
    const std::vector<Contract> contracts = module.Contracts();
    if (contracts.size() < 2) {
        throw std::runtime_error("the company has too few contracts");
    }
    DirectGrid grid = module.EmptyGrid();
    size_t at = 0;
    size_t names = 0;
    db::TDataSet* list = module.Dm().QryEmpleados;
    list->DisableControls();
    auto viaModule = [&] {
        if (list->RecNo() == list->RecordCount()) {
            list->First();
        } else {
            list->Next();
        }
        module.Dm().PorcentajeEmpleado();
    };
    auto viaDirect = [&] {
        at = (at + 1) % contracts.size();
        names += direct.Employee(contracts[at]).size();
        LoadGrid(direct, contracts[at], grid);
    };
    const auto t = InterleavedMedianMicros(MoveTiming(ctx), {viaModule, viaDirect});
    const Contract current = module.Current();
    if (current.employee != contracts[at].employee || current.number != contracts[at].number ||
        names == 0) {
        throw std::runtime_error("the module and the direct path went to different contracts");
    }
    module.ExpectSameAs(grid, "contract move");
    list->EnableControls();
    ctx.Print(prefix + "contract_move_module_us", t[0]);
    ctx.Print(prefix + "contract_move_direct_us", t[1]);
    ctx.Print(prefix + "contract_move_ratio", t[0] / t[1]);
}

// Two splits over 200 units, each exactly 100 and different in every row
// from the other.
std::vector<std::string> Split(bool halves, size_t rows) {
    std::vector<std::string> out;
    for (size_t r = 0; r < rows; ++r) {
        out.push_back(GeneralText(halves ? 0.5 : (r % 2 == 0 ? 0.25 : 0.75)));
    }
    return out;
}

void StoreEveryUnit(DirectBackend& direct, const Contract& c, const DirectGrid& grid) {
    direct.Execute("DELETE FROM NM_UNDIE WHERE " + ContractCondition(c));
    for (const std::string& unit : grid.units) {
        direct.Execute(
            "INSERT INTO NM_UNDIE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_EMPL, NRO_CONT, "
            "COD_UNDI, POR_UNDI) VALUES ('BENCH', '2024-01-02 03:04:05', 'M', " +
            std::to_string(kCompany) + ", " + NumberLiteral(c.employee) + ", " +
            TextLiteral(c.number) + ", " + unit + ", 0.5)");
    }
}

int64_t HistoryRows(DirectBackend& direct) {
    return direct.Count("SELECT COUNT(*) FROM RR_HIST_UNDIE");
}

void MeasureSaveSplit(const Context& ctx, const std::string& prefix, LoadedModule& module,
                      DirectBackend& direct) {
    // The direct path saves a contract of its own: a save of the module's
    // contract behind its back is another clerk's, which the module refuses.
    db::TDataSet* list = module.Dm().QryEmpleados;
    list->First();
    list->Next();
    const Contract other = module.Current();
    list->First();
    const Contract c = module.Current();
    DirectGrid grid = module.EmptyGrid();
    DirectGrid otherGrid = grid;
    StoreEveryUnit(direct, c, grid);
    StoreEveryUnit(direct, other, otherGrid);
    module.Dm().PorcentajeEmpleado();
    LoadGrid(direct, other, otherGrid);

    // Each save writes the other split than the one stored.
    bool storedHalves = true;
    bool otherHalves = true;
    const size_t rows = grid.units.size();
    auto viaModule = [&] {
        const auto typed = Split(!storedHalves, rows);
        for (size_t r = 0; r < rows; ++r) {
            module.Grid().SetCell(2, static_cast<int>(r + 1), rtl::FromUtf8(typed[r]));
        }
        module.Dm().GuardarEmpleado();
        storedHalves = !storedHalves;
    };
    auto viaDirect = [&] {
        otherGrid.percents = Split(!otherHalves, rows);
        SaveGrid(direct, other, otherGrid);
        otherHalves = !otherHalves;
    };
    // Both write the same history rows (the module's first save makes the
    // history table).
    viaModule();
    const int64_t before = HistoryRows(direct);
    viaModule();
    const int64_t afterModule = HistoryRows(direct);
    viaDirect();
    if (HistoryRows(direct) - afterModule != afterModule - before) {
        throw std::runtime_error("the module's save and its floor wrote different history rows");
    }
    const auto t = InterleavedMedianMicros(SaveTiming(ctx), {viaModule, viaDirect});
    LoadGrid(direct, c, grid);
    module.Dm().PorcentajeEmpleado();
    module.ExpectSameAs(grid, "split save");
    if (grid.total != "100 %" || grid.percents != Split(storedHalves, rows)) {
        throw std::runtime_error("the saves did not leave the last split stored");
    }
    ctx.Print(prefix + "save_split_module_ms", t[0] / 1000);
    ctx.Print(prefix + "save_split_direct_ms", t[1] / 1000);
    ctx.Print(prefix + "save_split_ratio", t[0] / t[1]);
}

void MeasureBoth(const Context& ctx, const std::string& prefix, const db::ConnectionParams& params,
                 DirectBackend& direct) {
    // The floor leaves the history to the database exactly where the
    // program does.
    if (direct.HistoryByTrigger() != server::HistoryWrittenByDatabase(*server::OpenBackend(
                                         params, server::OpenMode::Existing))) {
        throw std::runtime_error("the floor and the program disagree on who writes the history");
    }
    LoadedModule module(params);
    MeasureContractMove(ctx, prefix, module, direct);
    MeasureSaveSplit(ctx, prefix, module, direct);
}

// ---------------------------------------------------------------------------
// Databases.

void SqliteDataLayer(Context& ctx) {
    const std::string file = ctx.workDir + "/data_layer.db";
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    if (ctx.quick) {
        auto b = server::OpenBackend(params, server::OpenMode::Create);
        FillQuickShape(*b, 2, 1000);
    } else {
        server::CreateFreshSqliteDatabase(file, server::DemoSize::Large);
    }
    const auto direct = OpenSqliteDirect(file);
    MeasureBoth(ctx, "", params, *direct);
}

void PgDataLayer(Context& ctx) {
    const auto server = PostgresFromEnvironment();
    if (!server) {
        return;  // no server configured: no PostgreSQL figures
    }
    const db::ConnectionParams& admin = *server;
    PgSchema schema(admin, "rrhh_bench_dl_");
    if (ctx.quick) {
        auto b = server::OpenBackend(schema.Params());
        FillQuickShape(*b, 2, 1000);
    } else {
        server::CreateDatabase(schema.Params(), server::DemoSize::Large);
    }
    const auto direct = OpenPgDirect(rtl::ToUtf8(schema.Params().server), rtl::ToUtf8(admin.user),
                                     rtl::ToUtf8(admin.password));
    if (!direct->HistoryByTrigger()) {
        throw std::runtime_error("the database was made without its history trigger");
    }
    MeasureBoth(ctx, "pg_", schema.Params(), *direct);
}

const RegisterFigure kSqlite("sqlite_data_layer", SqliteDataLayer);
const RegisterFigure kPg("pg_data_layer", PgDataLayer);

}  // namespace
}  // namespace bench
