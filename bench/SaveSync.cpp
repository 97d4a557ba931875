// sqlite_save_fsync_ms: what a save's sync to the disk costs on SQLite. The
// module saves a split of three units on a file of the demo's shape, by
// turns with the program's setting (synchronous=FULL: the log synced at
// every commit, so that a save the clerk is told is stored survives a power
// cut) and with synchronous=NORMAL (synced at checkpoints only) set on the
// same connection; sqlite_save_full_ms and sqlite_save_normal_ms are the
// medians, sqlite_save_fsync_ms their difference.
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Bench.h"
#include "bench/Child.h"
#include "bench/Fixtures.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/exports/DLLUFORM.h"
#include "module/forms/UNmUndie.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Grids.h"
#include "server/Backend.h"

namespace bench {
namespace {

void SqliteSaveSync(Context& ctx) {
    const std::string file = ctx.workDir + "/save_sync.db";
    db::ConnectionParams params;
    params.protocol = u"sqlite";
    params.server = rtl::FromUtf8(file);
    FillQuickShape(*server::OpenBackend(params, server::OpenMode::Create), 1, 50);
    const Results r = RunInChild("the saves with and without a sync", [&](Results& out) {
        LoadModule(params, 1);
        TDtmNmUndie& dm = *DtmNmUndie;
        vcl::TStringGrid& grid = *FrmNmUndie->SGUnidad;
        dm.QryEmpleados->DisableControls();
        dm.QryEmpleados->First();
        FrmNmUndie->AsignacionUnidades();
        dm.PorcentajeEmpleado();
        const int rows = grid.RowCount() - 1;
        if (rows < 3) {
            throw std::runtime_error("the contract's company has too few units");
        }
        // The module's own connection, as every save of it uses it.
        auto synchronous = [&](const char16_t* mode) {
            rtl::Variant sql =
                rtl::Variant::Array({rtl::Variant(u"PRAGMA synchronous=" + rtl::String(mode))});
            rtl::Variant unused;
            rtl::Variant error = rtl::String();
            rtl::Variant* args[] = {&sql, &unused, &error};
            if (FrmNmUndie->DCOMCnction->CallMethod(u"EjecutarSQL", args).AsInt32() != 0) {
                throw std::runtime_error(rtl::ToUtf8(error.AsString()));
            }
        };
        // 50 / 50 / 0 and 40 / 30 / 30 by turns: three rows change at every
        // save, one of them removed or inserted.
        const char16_t* const splits[2][3] = {{u"50", u"50", u"0"}, {u"40", u"30", u"30"}};
        int next = 0;
        auto save = [&](const char16_t* mode) {
            synchronous(mode);
            for (int row = 1; row <= rows; ++row) {
                grid.SetCell(2, row, row <= 3 ? splits[next][row - 1] : u"0");
            }
            dm.GuardarEmpleado();
            next = 1 - next;
        };
        const Timing t = ctx.quick ? Timing{5, 20, 5} : Timing{20, 50, 11};
        const std::vector<double> micros =
            InterleavedMedianMicros(t, {[&] { save(u"FULL"); }, [&] { save(u"NORMAL"); }});
        out["full"] = ToText(micros[0] / 1000);
        out["normal"] = ToText(micros[1] / 1000);
        dm.QryEmpleados->EnableControls();
        LiberarFormas();
    });
    const double full = Number(r, "full");
    const double normal = Number(r, "normal");
    ctx.Print("sqlite_save_full_ms", full);
    ctx.Print("sqlite_save_normal_ms", normal);
    ctx.Print("sqlite_save_fsync_ms", full - normal);
}

const RegisterFigure kSaveSync("sqlite_save_sync", SqliteSaveSync);

}  // namespace
}  // namespace bench
