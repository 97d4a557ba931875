// The data module's work on one contract's split: loading the stored
// percentages into the unit grid, the stored total, the check, and the save
// in one transaction.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "framework/Ugnnorma.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/data/UFiltroTodas.h"
#include "module/forms/UNmUndie.h"
#include "platform/db/ServerTransaction.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Services.h"

// The check of a split adds in extended precision with a 64-bit significand:
// the splits already stored were checked with these sums, and a narrower
// long double would accept other sums as exactly 100.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the exact check of a split needs the 64-bit-significand extended type");

namespace {

rtl::String LiteralNumero(double value) {
    return rtl::FloatToStrRoundTrip(value);
}

vcl::TStringGrid& Grilla() {
    return *FrmNmUndie->SGUnidad;
}

// The stored total of rows at hand (unit, percentage), in their order.
template <class Filas>
long double Suma(const Filas& filas) {
    long double total = 0;
    for (const auto& [unidad, porcentaje] : filas) {
        if (!porcentaje.IsNull()) {
            total += porcentaje.AsDouble();
        }
    }
    return total;
}

}  // namespace

EGuardadaSinRecargar::~EGuardadaSinRecargar() = default;

rtl::String RechazoDeLaSuma(long double total) {
    if (total > 100) {
        return u"La Suma Porcentual De Las Unidades No Puede Superar el 100%";
    }
    if (total < 100) {
        return u"La Suma Porcentual De Las Unidades No Puede Ser Menor el 100%";
    }
    return {};
}

void TDtmNmUndie::QryNmUndieBeforePost(db::TDataSet* /*DataSet*/) {
    FrmNmUndie->PnlTotal->SetCaption(rtl::FloatToStr(TotalGuardado()) + u" %");
}

long double TDtmNmUndie::TotalGuardado() {
    if (guardadasEnCurso_ == nullptr) {
        return SumarPorcentajes();
    }
    // A save holds every stored row of the contract as its statements left
    // them: the stored total needs no query per inserted row.
    return Suma(*guardadasEnCurso_);
}

void TDtmNmUndie::AbrirUnidades(int16_t empresa) {
    QryUnidades->Close();
    // After "all companies" the query still holds every company's text, and
    // its names would come from other companies.
    QryUnidades->SetCommandText(TextoParaEmpresa(*QryUnidades, empresa));
    QryUnidades->Params().ParamByName(u"P_COD_EMPR").SetAsSmallInt(empresa);
    QryUnidades->Open();
}

std::optional<TDtmNmUndie::Contrato> TDtmNmUndie::ContratoActual() const {
    if (!QryEmpleados->Active() || QryEmpleados->IsEmpty()) {
        return std::nullopt;
    }
    return Contrato{EmpresaDeTrabajo(), QryEmpleadoscod_empl->AsFloat(),
                    QryEmpleadosnro_cont->AsString()};
}

std::optional<TDtmNmUndie::Contrato> TDtmNmUndie::ContratoDeLaGrilla() const {
    if (!grilla_) {
        return std::nullopt;
    }
    return grilla_->contrato;
}

void TDtmNmUndie::PrepararUnidadesContrato(const Contrato& contrato) {
    QryNmUndie->Close();
    QryNmUndie->Params().ParamByName(u"CODEMPR").SetAsSmallInt(contrato.empresa);
    QryNmUndie->Params().ParamByName(u"CODEMPL").SetAsFloat(contrato.empleado);
    QryNmUndie->Params().ParamByName(u"NROCONT").SetAsString(contrato.numero);
}

void TDtmNmUndie::AbrirUnidadesContrato(const Contrato& contrato) {
    PrepararUnidadesContrato(contrato);
    QryNmUndie->Open();
}

TDtmNmUndie::FilasGuardadas TDtmNmUndie::LeerFilasGuardadas() {
    FilasGuardadas filas;
    for (QryNmUndie->First(); !QryNmUndie->Eof(); QryNmUndie->Next()) {
        filas.emplace_back(QryNmUndieCOD_UNDI->AsInteger(), QryNmUndiePOR_UNDI->Value());
    }
    return filas;
}

void TDtmNmUndie::PorcentajeEmpleado() {
    const std::optional<Contrato> contrato = ContratoActual();
    if (!contrato) {
        // An empty or closed contract list: nothing stored to show.
        grilla_.reset();
        QryNmUndie->Close();
        MostrarFilas({}, 0);
        return;
    }
    // The contract's rows and its stored total in one request. The grid is
    // written only once they are in hand: a load that fails leaves the grid,
    // and the contract it belongs to, as they were.
    PrepararUnidadesContrato(*contrato);
    PrepararSuma();
    db::OpenTogether({QryNmUndie, FrmNmUndie->CdsTemporal});
    FilasGuardadas filas = LeerFilasGuardadas();
    MostrarFilas(filas, LeerSuma());
    grilla_ = GrillaCargada{*contrato, std::move(filas)};
}

void TDtmNmUndie::MostrarFilas(const FilasGuardadas& filas, long double total) {
    FrmNmUndie->QuitarGuardadaAlLado();
    vcl::TStringGrid& grilla = Grilla();
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        grilla.SetCell(2, fila, u"0");
    }
    // Column 0 does not change while the percentages are written: read once.
    std::vector<rtl::String> codigos;
    codigos.reserve(static_cast<size_t>(grilla.RowCount()));
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        codigos.push_back(grilla.Cell(0, fila));
    }
    for (const auto& [unidad, porcentaje] : filas) {
        const rtl::String codigo = rtl::IntToStr(unidad);
        const rtl::String texto =
            porcentaje.IsNull() ? rtl::String() : rtl::FloatToStr(porcentaje.AsDouble());
        for (size_t i = 0; i < codigos.size(); ++i) {
            if (codigos[i] == codigo) {
                grilla.SetCell(2, static_cast<int>(i) + 1, texto);
            }
        }
    }
    FrmNmUndie->PnlTotal->SetCaption(rtl::FloatToStr(total) + u" %");
}

namespace {

rtl::String CondicionContrato(const TDtmNmUndie::Contrato& contrato) {
    return u"COD_EMPR = " + rtl::IntToStr(contrato.empresa) + u" AND COD_EMPL = " +
           LiteralNumero(contrato.empleado) + u" AND NRO_CONT = " +
           db::SqlStringLiteral(contrato.numero);
}

// Saves of one contract never overlap on the server.
rtl::String ClaveDeBloqueo(const TDtmNmUndie::Contrato& contrato) {
    return u"NM_UNDIE " + rtl::IntToStr(contrato.empresa) + u" " +
           rtl::FloatToStrRoundTrip(contrato.empleado) + u" " + contrato.numero;
}

}  // namespace

rtl::String TDtmNmUndie::DelContrato(const Contrato& contrato) {
    return u"del contrato " + rtl::TrimRight(contrato.numero) + u" del empleado " +
           rtl::FloatToStr(contrato.empleado);
}

long double TDtmNmUndie::SumarPorcentajes() {
    PrepararSuma();
    FrmNmUndie->CdsTemporal->Open();
    return LeerSuma();
}

void TDtmNmUndie::PrepararSuma() {
    VClientDataSet* temporal = FrmNmUndie->CdsTemporal;
    temporal->Close();
    temporal->SetCommandText(u"");
    const std::optional<Contrato> contrato = ContratoActual();
    temporal->SetCommandText(
        u"SELECT SUM(POR_UNDI) AS POR_UNDI FROM NM_UNDIE WHERE " +
        CondicionContrato(contrato.value_or(Contrato{EmpresaActual(), 0, rtl::String()})));
}

long double TDtmNmUndie::LeerSuma() {
    VClientDataSet* temporal = FrmNmUndie->CdsTemporal;
    if (temporal->IsEmpty()) {
        return 0;
    }
    db::TField* suma = temporal->FieldByName(u"POR_UNDI");
    return suma->IsNull() ? 0 : static_cast<long double>(suma->AsFloat());
}

void TDtmNmUndie::EjecutarSQL(const rtl::String& sentencia) {
    rtl::Variant sql = rtl::Variant::Array({rtl::Variant(sentencia)});
    rtl::Variant sinUso;
    rtl::Variant error = rtl::String();
    rtl::Variant* args[] = {&sql, &sinUso, &error};
    const rtl::Variant resultado = FrmNmUndie->DCOMCnction->CallMethod(u"EjecutarSQL", args);
    if (resultado.AsInt32() != 0) {
        throw rtl::EDatabaseError(error.AsString());
    }
}

TDtmNmUndie::Contrato TDtmNmUndie::ContratoParaGuardar() const {
    const std::optional<Contrato> actual = ContratoActual();
    if (!actual) {
        throw rtl::Exception(
            u"No hay un contrato seleccionado: la distribución no se puede guardar");
    }
    if (!grilla_) {
        throw rtl::Exception(u"La grilla no muestra la distribución " + DelContrato(*actual) +
                             u": no se guardó nada. Cancele para cargarla.");
    }
    if (!(grilla_->contrato == *actual)) {
        throw rtl::Exception(u"La grilla muestra la distribución " +
                             DelContrato(grilla_->contrato) + u", no la " + DelContrato(*actual) +
                             u": no se guardó nada. Cancele para cargar la del contrato "
                             u"seleccionado.");
    }
    return grilla_->contrato;
}

void TDtmNmUndie::GuardarEmpleado() {
    vcl::TStringGrid& grilla = Grilla();
    const Contrato contrato = ContratoParaGuardar();

    // The check reads every row before anything is written; each text is
    // read once, for the check and for what is stored (a double: a text
    // such as 1e-400 stores as 0).
    long double total = 0;
    std::vector<double> porcentajes;
    porcentajes.reserve(static_cast<size_t>(grilla.RowCount()));
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        const rtl::String& texto = grilla.Cell(2, fila);
        double guardado = 0;
        const long double p = rtl::StrToFloat(texto, guardado);
        // A value beyond a double cannot be stored; refusing it here keeps
        // the save from failing halfway.
        if (!std::isfinite(guardado)) {
            throw rtl::EConvertError(u"El porcentaje " + rtl::QuotedValue(texto) +
                                     u" está fuera del rango que se puede guardar");
        }
        total += p;
        porcentajes.push_back(guardado);
    }
    if (const rtl::String rechazo = RechazoDeLaSuma(total); !rechazo.empty()) {
        throw rtl::Exception(rechazo);
    }

    FilasGuardadas guardadas;
    try {
        guardadas = GuardarEnTransaccion(contrato, porcentajes);
    } catch (const rtl::ECommitOutcomeUnknown& e) {
        // What is stored is what the next load reads: until then the grid
        // shows no stored split, and nothing is saved over it.
        grilla_.reset();
        throw rtl::EConnectionError(u"No se sabe si se guardó la distribución " +
                                    DelContrato(contrato) + u" (" + e.Message() +
                                    u"). Cancele para ver la distribución guardada.");
    }
    DespuesDeGuardar(contrato, std::move(guardadas));
}

TDtmNmUndie::FilasGuardadas TDtmNmUndie::GuardarEnTransaccion(
    const Contrato& contrato, const std::vector<double>& porcentajes) {
    // Every row or none, and only over the rows the grid was loaded from.
    vcl::TStringGrid& grilla = Grilla();
    std::vector<std::pair<int32_t, double>> filas;
    for (int fila = 1; fila < grilla.RowCount(); ++fila) {
        filas.emplace_back(rtl::StrToInt(grilla.Cell(0, fila)),
                           porcentajes[static_cast<size_t>(fila - 1)]);
    }
    FilasGuardadas guardadas;
    EnUnaTransaccion({contrato}, [&] {
        std::vector<Cambio> cambios;
        guardadas = EscribirDistribucion(contrato, grilla_->filas, filas, cambios);
        EscribirHistorial(contrato, cambios);
    });
    return guardadas;
}

void TDtmNmUndie::EnUnaTransaccion(const std::vector<Contrato>& contratos,
                                   const std::function<void()>& escribir) {
    historialPropio_.reset();
    std::vector<rtl::String> claves;
    for (const Contrato& c : contratos) {
        claves.push_back(ClaveDeBloqueo(c));
    }
    // Transactions about many contracts wait for each other first, and take
    // the contracts' keys in one order: two of them never hold a key each
    // that the other waits for.
    std::sort(claves.begin(), claves.end());
    db::AppServer& servidor = FrmNmUndie->DCOMCnction->AppServer();
    db::TServerTransaction transaccion(
        servidor, claves.size() == 1 ? claves.front() : rtl::String(u"NM_UNDIE varios contratos"));
    try {
        if (claves.size() > 1) {
            for (const rtl::String& clave : claves) {
                transaccion.Lock(clave);
            }
        }
        momento_ = SiguienteMomento();
        escribir();
        transaccion.Commit();
    } catch (...) {
        // A refused or rolled-back insertion must never be sent again.
        for (VClientDataSet* ds : {QryNmUndie, QryHistorial}) {
            if (ds->Active()) {
                ds->CancelUpdates();
            }
        }
        throw;
    }
}

void TDtmNmUndie::DespuesDeGuardar(const Contrato& contrato, FilasGuardadas guardadas) {
    try {
        PorcentajeEmpleado();
    } catch (const std::exception& e) {
        // The grid keeps what was typed, which is what is stored now, and a
        // next save starts from it.
        FrmNmUndie->PnlTotal->SetCaption(rtl::FloatToStr(Suma(guardadas)) + u" %");
        grilla_ = GrillaCargada{contrato, std::move(guardadas)};
        throw EGuardadaSinRecargar(u"Se guardó la distribución, pero no se pudo volver a cargar: " +
                                   vcl::ExceptionMessage(e));
    }
}

TDtmNmUndie::FilasGuardadas TDtmNmUndie::EscribirDistribucion(
    const Contrato& contrato, const FilasGuardadas& cargadas,
    const std::vector<std::pair<int32_t, double>>& filas, std::vector<Cambio>& cambios) {
    AbrirUnidadesContrato(contrato);
    if (LeerFilasGuardadas() != cargadas) {
        throw ECambioAjeno(MensajeCambioAjeno(contrato));
    }
    // The rows just read answer every row's existence test; the map follows
    // what the statements store, so that each row sees the rows before it.
    std::map<int32_t, rtl::Variant> guardadas(cargadas.begin(), cargadas.end());
    guardadasEnCurso_ = &guardadas;
    struct Fin {
        const std::map<int32_t, rtl::Variant>*& enCurso;
        ~Fin() { enCurso = nullptr; }
    } fin{guardadasEnCurso_};
    const rtl::String condicion = u" WHERE " + CondicionContrato(contrato) + u" AND COD_UNDI = ";
    for (const auto& [unidad, p] : filas) {
        const auto guardada = guardadas.find(unidad);
        const rtl::String filaSql = condicion + rtl::IntToStr(unidad);
        if (p == 0) {
            if (guardada != guardadas.end()) {
                PrepararHistorial();
                EjecutarSQL(u"DELETE FROM NM_UNDIE" + filaSql);
                cambios.push_back({unidad, guardada->second, rtl::Null{}, u'E'});
                guardadas.erase(guardada);
            }
        } else if (guardada != guardadas.end()) {
            // Storing the value that is there changes nothing: no statement.
            if (!(guardada->second == rtl::Variant(p))) {
                PrepararHistorial();
                EjecutarSQL(u"UPDATE NM_UNDIE SET POR_UNDI = " + LiteralNumero(p) + filaSql);
                cambios.push_back({unidad, guardada->second, p, u'M'});
                guardada->second = rtl::Variant(p);
            }
        } else {
            PrepararHistorial();
            QryNmUndie->Append();
            QryNmUndieACT_USUA->SetAsString(gStCodiUsua);
            QryNmUndieACT_HORA->SetAsDateTime(rtl::DateTime::Now());
            QryNmUndieACT_ESTA->SetAsString(u"A");
            QryNmUndieCOD_EMPR->SetAsInteger(contrato.empresa);
            QryNmUndieCOD_EMPL->SetAsFloat(contrato.empleado);
            QryNmUndieNRO_CONT->SetAsString(contrato.numero);
            QryNmUndieCOD_UNDI->SetAsInteger(unidad);
            QryNmUndiePOR_UNDI->SetAsFloat(p);
            QryNmUndie->Post();
            if (QryNmUndie->ApplyUpdates(-1) > 0) {
                const auto& errores = QryNmUndie->ApplyErrors();
                throw rtl::EDatabaseError(errores.empty() ? u"El servidor rechazó la unidad " +
                                                                rtl::IntToStr(unidad)
                                                          : errores.front());
            }
            cambios.push_back({unidad, rtl::Null{}, p, u'A'});
            guardadas.emplace(unidad, rtl::Variant(p));
        }
    }
    return FilasGuardadas(guardadas.begin(), guardadas.end());
}
