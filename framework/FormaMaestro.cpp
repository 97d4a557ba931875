/*
 * Builds a maintenance form in code (tool bar, list, detail box, audit panel and menu) and keeps
 * its list in step with what the user picks. The company, the search box, the query by example and
 * the sorted title each store their part and end in ConsultarMaestro, which composes the whole
 * query again from the base text and reopens the dataset. The constructor makes the controls and
 * binds the events; FormCreate, which needs a dataset already on dtsFrm, connects, saves the base
 * text and runs the first query. On a resize, RepartirAncho shares the width out between the
 * panels and the tool bar.
 */
#include "framework/FormaMaestro.h"

#include <algorithm>

#include "framework/Busqueda.h"
#include "framework/QConsultaEjemplo.h"
#include "framework/QDatasetLog.h"
#include "framework/QHistorial.h"
#include "framework/QInfoAyuda.h"
#include "framework/QNotas.h"
#include "framework/QRejilla.h"
#include "framework/Ugnnorma.h"
#include "framework/VClientDataSet.h"
#include "framework/VDCOMConnection.h"
#include "platform/db/DataAwareControls.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Input.h"

namespace {

// Makes a component that its owner frees, so callers keep plain pointers. The parent matters only
// to visual controls: the compile-time test lets the same helper make datasets and menus, which
// have no SetParent, and those callers pass null.
template <class T>
T* Crear(vcl::TComponent* owner, vcl::TControl* parent, const char16_t* name) {
    auto* c = new T(owner);
    c->SetName(name);
    if constexpr (std::is_base_of_v<vcl::TControl, T>) {
        if (parent != nullptr) {
            c->SetParent(parent);
        }
    }
    return c;
}

// Reads the form's DCOMCnction, so the connection must have been created before the first dataset
// is.
VClientDataSet* Conjunto(TfrmFormaMaestro* form, const char16_t* name, const char16_t* provider) {
    auto* ds = Crear<VClientDataSet>(form, nullptr, name);
    ds->SetProviderName(provider);
    ds->SetRemoteServer(form->DCOMCnction);
    return ds;
}

// Entries are added to the parent as they are made, so the order of the calls in the constructor
// is the order of the menu.
vcl::TMenuItem* Opcion(vcl::TComponent* owner, vcl::TMenuItem* parent, const char16_t* name,
                       const char16_t* caption) {
    auto* item = Crear<vcl::TMenuItem>(owner, nullptr, name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

}  // namespace

// The reads of each user action on the form share one snapshot of the data,
// let go when the action waits for the user or ends.
class TfrmFormaMaestro::LecturasDeAccion final : public vcl::IUserActionScope {
  public:
    // Keeps a reference only: the connection must outlive this object. Both belong to the form.
    explicit LecturasDeAccion(VDCOMConnection& conexion) : conexion_(conexion) {}
    // Without a connection the action runs with no snapshot. The flag is set after the call, so a
    // start that throws leaves nothing to be ended.
    void ActionStarted() override {
        if (conexion_.Connected()) {
            conexion_.AppServer().StartReadTransaction();
            abierta_ = true;
        }
    }
    void ActionEnded() override { Terminar(); }
    void WaitingForUser() override { Terminar(); }

  private:
    // Runs both when the action waits for the user and when it ends. The flag is cleared before
    // the call, so a wait followed by the end, or a call that comes back in here, ends the read
    // transaction once. If the connection has gone in the meantime, only the flag is put back.
    void Terminar() {
        const bool abierta = abierta_;
        abierta_ = false;
        if (abierta && conexion_.Connected()) {
            conexion_.AppServer().EndReadTransaction();
        }
    }

    VDCOMConnection& conexion_;
    bool abierta_ = false;
};

// The order of creation matters: the connection comes before the datasets that use it, dtsFrm
// before the controls bound to it, and a panel before what it contains. Handlers are bound only
// once every control exists.
TfrmFormaMaestro::TfrmFormaMaestro(vcl::TComponent* owner) : vcl::TForm(owner) {
    SetBounds(0, 0, 1120, 520);
    SetClientWidth(1104);
    SetClientHeight(457);
    SetColor(vcl::clBtnFace);

    DCOMCnction = Crear<VDCOMConnection>(this, nullptr, u"DCOMCnction");
    dtsFrm = Crear<db::TDataSource>(this, nullptr, u"dtsFrm");
    QSDBQbe = Crear<TQSDBQbe>(this, nullptr, u"QSDBQbe");
    QInfoAyudaFrm = Crear<TQInfoAyuda>(this, nullptr, u"QInfoAyudaFrm");
    QDtstLgFrm = Crear<TQDatasetLog>(this, nullptr, u"QDtstLgFrm");
    QHistorialFrm = Crear<TQHistorial>(this, nullptr, u"QHistorialFrm");
    CdsGnEmpre = Conjunto(this, u"CdsGnEmpre", u"DtsPEmpresa");
    CdsGnEmpre->SetCommandText(u"SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
    CdsTemporal = Conjunto(this, u"CdsTemporal", u"DtsPTemporal");
    CdsGnUempr = Conjunto(this, u"CdsGnUempr", u"DtsPGnUempr");
    CdsTmpExpExcel = Conjunto(this, u"CdsTmpExpExcel", u"DtsPTemporal");
    CdsNotas = Conjunto(this, u"CdsNotas", u"DtsPNotas");

    // Tool bar: report, preview, navigator, company selector, notes.
    PnlMenu = Crear<vcl::TPanel>(this, this, u"PnlMenu");
    PnlMenu->SetAlign(vcl::TAlign::alTop);
    PnlMenu->SetBounds(0, 0, 1104, 32);
    PnlMenu->SetCaption(u"");
    PnlMenu->SetBevelOuter(vcl::TBevelCut::bvNone);
    spbReporte = Crear<vcl::TSpeedButton>(this, PnlMenu, u"spbReporte");
    spbReporte->SetBounds(83, 3, 25, 25);
    spbReporte->SetFlat(true);
    spbReporte->SetGlyphName(u"imprimir");
    spbReporte->SetHint(u"Imprimir");
    spbReporte->SetShowHint(true);
    spbPreview = Crear<vcl::TSpeedButton>(this, PnlMenu, u"spbPreview");
    spbPreview->SetBounds(143, 3, 25, 25);
    spbPreview->SetFlat(true);
    spbPreview->SetGlyphName(u"vista-previa");
    spbPreview->SetHint(u"Vista previa");
    spbPreview->SetShowHint(true);
    QNvgdrFrm = Crear<TQNavegador>(this, PnlMenu, u"QNvgdrFrm");
    QNvgdrFrm->SetBounds(180, 3, 125, 25);
    QNvgdrFrm->SetDataSource(dtsFrm);
    LblEmpresa = Crear<vcl::TLabel>(this, PnlMenu, u"LblEmpresa");
    LblEmpresa->SetBounds(320, 9, 50, 13);
    LblEmpresa->SetCaption(u"Empresa");
    cmbEmpresa = Crear<vcl::TComboBox>(this, PnlMenu, u"cmbEmpresa");
    cmbEmpresa->SetBounds(375, 5, 300, 21);
    cmbEmpresa->SetStyle(vcl::TComboBoxStyle::csDropDownList);
    NotasQuelda = Crear<TQNotas>(this, PnlMenu, u"NotasQuelda");
    NotasQuelda->SetBounds(690, 3, 25, 25);
    NotasQuelda->SetFlat(true);
    NotasQuelda->SetGlyphName(u"notas");
    NotasQuelda->SetHint(u"Notas");
    NotasQuelda->SetShowHint(true);
    NotasQuelda->SetAlmacen(CdsNotas);
    spbConsulta = Crear<vcl::TSpeedButton>(this, PnlMenu, u"spbConsulta");
    spbConsulta->SetBounds(725, 3, 25, 25);
    spbConsulta->SetFlat(true);
    spbConsulta->SetGlyphName(u"filtro");
    spbConsulta->SetHint(u"Consulta por ejemplo (Ctrl+F)");
    spbConsulta->SetShowHint(true);
    LblBuscar = Crear<vcl::TLabel>(this, PnlMenu, u"LblBuscar");
    LblBuscar->SetBounds(765, 9, 40, 13);
    LblBuscar->SetCaption(u"Buscar");
    EdtBuscar = Crear<vcl::TEdit>(this, PnlMenu, u"EdtBuscar");
    EdtBuscar->SetBounds(805, 5, 180, 21);
    EdtBuscar->SetHint(u"Código del empleado, nombre o número de contrato");
    EdtBuscar->SetShowHint(true);
    spbExportar = Crear<vcl::TSpeedButton>(this, PnlMenu, u"spbExportar");
    spbExportar->SetBounds(3, 3, 25, 25);
    spbExportar->SetFlat(true);
    spbExportar->SetGlyphName(u"hoja-calculo");
    spbExportar->SetHint(u"Exportar la lista a hoja de cálculo");
    spbExportar->SetShowHint(true);
    spbHistorial = Crear<vcl::TSpeedButton>(this, PnlMenu, u"spbHistorial");
    spbHistorial->SetBounds(33, 3, 25, 25);
    spbHistorial->SetFlat(true);
    spbHistorial->SetGlyphName(u"historial");
    spbHistorial->SetHint(u"Historial de cambios del registro");
    spbHistorial->SetShowHint(true);
    spbHistorial->SetVisible(false);  // until the module keeps a history

    // Main panel: the list on the left, the module's detail on the right.
    PnlFrmPrncpal = Crear<vcl::TPanel>(this, this, u"PnlFrmPrncpal");
    // The three bands add up to the client height set above: 32 for the tool bar, 392 here and 33
    // for the audit panel make 457.
    PnlFrmPrncpal->SetAlign(vcl::TAlign::alClient);
    PnlFrmPrncpal->SetBounds(0, 32, 1104, 392);
    PnlFrmPrncpal->SetCaption(u"");
    Panel2 = Crear<vcl::TPanel>(this, PnlFrmPrncpal, u"Panel2");
    Panel2->SetAlign(vcl::TAlign::alClient);
    Panel2->SetBounds(1, 1, 1102, 390);
    Panel2->SetCaption(u"");
    GridPanel1 = Crear<vcl::TPanel>(this, Panel2, u"GridPanel1");
    GridPanel1->SetAlign(vcl::TAlign::alLeft);
    GridPanel1->SetBounds(0, 0, 400, 390);
    GridPanel1->SetCaption(u"");
    PnlQuelda = Crear<vcl::TPanel>(this, GridPanel1, u"PnlQuelda");
    PnlQuelda->SetAlign(vcl::TAlign::alTop);
    PnlQuelda->SetBounds(0, 0, 400, 65);
    PnlQuelda->SetCaption(u"");
    ImgQuelda = Crear<vcl::TImage>(this, PnlQuelda, u"ImgQuelda");
    ImgQuelda->SetBounds(2, 2, 396, 57);
    ImgQuelda->SetCenter(true);
    LblConsulta = Crear<vcl::TLabel>(this, PnlQuelda, u"LblConsulta");
    LblConsulta->SetBounds(8, 8, 384, 20);
    LblConsulta->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akRight});
    LblConsulta->SetCaption(u"");
    LblConsulta->SetShowHint(true);  // the whole text where the list is narrow
    // Hidden, like the button below, until ConsultarMaestro finds a query by example in force.
    LblConsulta->SetVisible(false);
    spbQuitarConsulta = Crear<vcl::TSpeedButton>(this, PnlQuelda, u"spbQuitarConsulta");
    spbQuitarConsulta->SetBounds(8, 32, 130, 25);
    spbQuitarConsulta->SetGlyphName(u"cross");
    spbQuitarConsulta->SetCaption(u"Quitar la consulta");
    spbQuitarConsulta->SetHint(u"Mostrar de nuevo todos los registros de la consulta por ejemplo");
    spbQuitarConsulta->SetShowHint(true);
    spbQuitarConsulta->SetVisible(false);
    PnlGrdFrm = Crear<vcl::TPanel>(this, GridPanel1, u"PnlGrdFrm");
    PnlGrdFrm->SetAlign(vcl::TAlign::alClient);
    PnlGrdFrm->SetBounds(0, 65, 400, 325);
    PnlGrdFrm->SetCaption(u"");
    DBGFrm = Crear<TQueldaDBgrid>(this, PnlGrdFrm, u"DBGFrm");
    DBGFrm->SetAlign(vcl::TAlign::alClient);
    DBGFrm->SetBounds(0, 0, 400, 325);
    DBGFrm->SetDataSource(dtsFrm);
    DBGFrm->SetAccessibleName(u"Contratos");
    ScBFrm = Crear<vcl::TScrollBox>(this, Panel2, u"ScBFrm");
    ScBFrm->SetAlign(vcl::TAlign::alClient);
    // The list's 400 and these 702 fill the 1102 of Panel2. RepartirAncho works from the same two
    // widths.
    ScBFrm->SetBounds(400, 0, 702, 390);

    // Audit panel: who wrote the current record last, and when.
    pnlAuditor = Crear<vcl::TPanel>(this, this, u"pnlAuditor");
    pnlAuditor->SetAlign(vcl::TAlign::alBottom);
    pnlAuditor->SetBounds(0, 424, 1104, 33);
    pnlAuditor->SetCaption(u"");
    LblUsuario = Crear<vcl::TLabel>(this, pnlAuditor, u"LblUsuario");
    LblUsuario->SetBounds(8, 10, 40, 13);
    LblUsuario->SetCaption(u"Usuario");
    DBEUsuario = Crear<db::TDBEdit>(this, pnlAuditor, u"DBEUsuario");
    DBEUsuario->SetBounds(52, 6, 90, 21);
    DBEUsuario->SetDataSource(dtsFrm);
    DBEUsuario->SetDataField(u"act_usua");
    DBEUsuario->SetMaxLength(8);
    DBEUsuario->SetReadOnly(true);
    // Shown for information only: the value comes from the current record's act_usua and cannot be
    // typed over here.
    DBEUsuario->SetEnabled(false);
    // The fields a screen reader calls by the label beside them.
    LblEmpresa->SetFocusControl(cmbEmpresa);
    LblBuscar->SetFocusControl(EdtBuscar);
    LblUsuario->SetFocusControl(DBEUsuario);
    LblAuditoria = Crear<vcl::TLabel>(this, pnlAuditor, u"LblAuditoria");
    LblAuditoria->SetBounds(150, 10, 400, 13);
    LblAuditoria->SetCaption(u"");
    LblEstado = Crear<vcl::TLabel>(this, pnlAuditor, u"LblEstado");
    LblEstado->SetBounds(560, 10, 530, 13);
    LblEstado->SetCaption(u"");

    MMnFrm = Crear<vcl::TMainMenu>(this, nullptr, u"MMnFrm");
    Archivo1 = Opcion(this, MMnFrm->Items(), u"Archivo1", u"&Archivo");
    Imprimir1 = Opcion(this, Archivo1, u"Imprimir1", u"&Imprimir...");
    Imprimir3 = Opcion(this, Archivo1, u"Imprimir3", u"&Vista preliminar");
    PrepararPgina1 = Opcion(this, Archivo1, u"PrepararPgina1", u"&Preparar página...");
    ExportarLista1 =
        Opcion(this, Archivo1, u"ExportarLista1", u"E&xportar la lista a hoja de cálculo...");
    Salir1 = Opcion(this, Archivo1, u"Salir1", u"&Salir");
    Registros1 = Opcion(this, MMnFrm->Items(), u"Registros1", u"&Registros");
    Consulta1 = Opcion(this, Registros1, u"Consulta1", u"&Consulta por ejemplo...");
    Consulta1->SetShortCut(vcl::ShortCut('F', {vcl::ssCtrl}));
    QuitarFiltros1 = Opcion(this, Registros1, u"QuitarFiltros1", u"&Quitar filtros y orden");
    Historial1 = Opcion(this, Registros1, u"Historial1", u"&Historial de cambios...");
    // Shown by FormCreate, together with its button, when a history is available.
    Historial1->SetVisible(false);
    SetMenu(MMnFrm);
    SetActiveControl(DBGFrm);

    // The form's resource: its handlers by name, and the events they take.
    PublishMethod(u"FormCreate", this, &TfrmFormaMaestro::FormCreate);
    PublishMethod(u"cmbEmpresaChange", this, &TfrmFormaMaestro::cmbEmpresaChange);
    PublishMethod(u"dtsFrmDataChange", this, &TfrmFormaMaestro::dtsFrmDataChange);
    PublishMethod(u"Salir1Click", this, &TfrmFormaMaestro::Salir1Click);
    // Events take their handlers by name, so each name is published before it is bound. A button
    // and its menu entry are bound to the same name and so behave alike.
    BindEvent(this, u"OnCreate", u"FormCreate");
    BindEvent(cmbEmpresa, u"OnChange", u"cmbEmpresaChange");
    BindEvent(dtsFrm, u"OnDataChange", u"dtsFrmDataChange");
    BindEvent(Salir1, u"OnClick", u"Salir1Click");
    PublishMethod(u"ConsultaClick", this, &TfrmFormaMaestro::ConsultaClick);
    PublishMethod(u"QuitarFiltrosClick", this, &TfrmFormaMaestro::QuitarFiltrosClick);
    PublishMethod(u"EdtBuscarChange", this, &TfrmFormaMaestro::EdtBuscarChange);
    PublishMethod(u"DBGFrmTitleClick", this, &TfrmFormaMaestro::DBGFrmTitleClick);
    BindEvent(spbConsulta, u"OnClick", u"ConsultaClick");
    BindEvent(Consulta1, u"OnClick", u"ConsultaClick");
    BindEvent(QuitarFiltros1, u"OnClick", u"QuitarFiltrosClick");
    BindEvent(EdtBuscar, u"OnChange", u"EdtBuscarChange");
    BindEvent(DBGFrm, u"OnTitleClick", u"DBGFrmTitleClick");
    PublishMethod(u"QuitarConsultaClick", this, &TfrmFormaMaestro::QuitarConsultaClick);
    BindEvent(spbQuitarConsulta, u"OnClick", u"QuitarConsultaClick");
    PublishMethod(u"ExportarListaClick", this, &TfrmFormaMaestro::ExportarListaClick);
    BindEvent(spbExportar, u"OnClick", u"ExportarListaClick");
    BindEvent(ExportarLista1, u"OnClick", u"ExportarListaClick");
    PublishMethod(u"HistorialClick", this, &TfrmFormaMaestro::HistorialClick);
    BindEvent(spbHistorial, u"OnClick", u"HistorialClick");
    BindEvent(Historial1, u"OnClick", u"HistorialClick");

    // A change in the query by example re-queries the list through this callback, which is why the
    // handlers that clear it do not query themselves.
    QSDBQbe->OnCambio = [this] { ConsultarMaestro(); };

    lecturas_ = std::make_unique<LecturasDeAccion>(*DCOMCnction);
    // There is one scope for the whole program: a form built later puts its own in place of this
    // one, which the destructor allows for.
    vcl::SetUserActionScope(lecturas_.get());
    // From here on RepartirAncho may touch the panels, as every control it reads now exists.
    construida_ = true;
}

TfrmFormaMaestro::~TfrmFormaMaestro() {
    // An action may still be running (a close from a click): it ends without us.
    if (vcl::UserActionScope() == lecturas_.get()) {
        // Cleared only while it is still this form's, since one set by a later form must stay.
        // Left in place, the pointer would outlive lecturas_, which is destroyed with the form.
        vcl::SetUserActionScope(nullptr);
    }
}

// The steps depend on each other: the connection serves the company query, the company list must
// be full before one is selected, and the base text must be kept before the first query runs. A
// derived form sets the dataset on dtsFrm before it calls this.
void TfrmFormaMaestro::FormCreate(vcl::TComponent* /*sender*/) {
    DCOMCnction->SetConnected(true);
    LlenarEmpresas();
    SeleccionarEmpresaInicial();
    NotasQuelda->SetDataSet(dtsFrm->DataSet());
    QDtstLgFrm->SetDataSet(dtsFrm->DataSet());
    if (auto* maestro = dynamic_cast<VClientDataSet*>(dtsFrm->DataSet())) {
        // Taken while the text is still as the module wrote it. ConsultarMaestro overwrites
        // CommandText each time, so a text taken later would already hold conditions and a sort
        // order, and each query would add to them.
        textoBaseMaestro_ = maestro->CommandText();
    }
    spbHistorial->SetVisible(QHistorialFrm->Disponible());
    Historial1->SetVisible(QHistorialFrm->Disponible());
    // The start-up company is a company change like any other: the handler
    // bound to the selector (a derived form's) re-queries the list and
    // rebuilds what depends on the company.
    if (cmbEmpresa->OnChange) {
        cmbEmpresa->OnChange(cmbEmpresa);
    } else {
        ConsultarMaestro();
    }
}

// Each item carries its company code as data, so that nothing has to read the code back from the
// caption: code 3 named "Norte" with trailing blanks shows as "3 - Norte" and carries 3. The first
// item carries 0, the value that ConsultarMaestro takes as no condition on the company.
void TfrmFormaMaestro::LlenarEmpresas() {
    CdsGnEmpre->Close();
    CdsGnEmpre->Open();
    cmbEmpresa->ClearItems();
    cmbEmpresa->AddItem(u"0 - Todas las empresas", 0);
    db::TField* codigo = CdsGnEmpre->FieldByName(u"COD_EMPR");
    db::TField* nombre = CdsGnEmpre->FieldByName(u"NOM_EMPR");
    for (CdsGnEmpre->First(); !CdsGnEmpre->Eof(); CdsGnEmpre->Next()) {
        cmbEmpresa->AddItem(
            rtl::IntToStr(codigo->AsInteger()) + u" - " + rtl::TrimRight(nombre->AsString()),
            codigo->AsInteger());
    }
    CdsGnEmpre->Close();
}

// Matches the code against the items' data, not their captions: " 2 " selects the item that
// carries 2, and a blank text gives 0, the first item. A code that is not in the list raises,
// which stops FormCreate before the list is queried.
void TfrmFormaMaestro::SeleccionarEmpresaInicial() {
    // The login's company is the one selected at start; blank means all.
    const rtl::String texto = rtl::Trim(gStParEmp);
    const int64_t empresa = texto.empty() ? 0 : rtl::StrToInt(texto);
    for (int i = 0; i < cmbEmpresa->Items().Count(); ++i) {
        if (cmbEmpresa->ItemData(i) == empresa) {
            cmbEmpresa->SetItemIndex(i);
            // The application's tag holds the company in force for the whole program;
            // ConsultarMaestro reads it from there and not from the selector.
            vcl::Application().SetTag(static_cast<int>(empresa));
            return;
        }
    }
    throw rtl::EDatabaseError(u"La empresa " + texto + u" no existe");
}

void TfrmFormaMaestro::cmbEmpresaChange(vcl::TComponent* /*sender*/) {
    const int index = cmbEmpresa->ItemIndex();
    // Written before the query below, which reads it. With nothing selected the index is -1, which
    // counts as all companies.
    vcl::Application().SetTag(index < 0 ? 0 : static_cast<int>(cmbEmpresa->ItemData(index)));
    ConsultarMaestro();
}

// A change that names a field is an edit within the record and is ignored; a null field means that
// the record shown may be another one. Only then is the status text cleared and the audit text
// written again.
void TfrmFormaMaestro::dtsFrmDataChange(vcl::TComponent* /*sender*/, db::TField* field) {
    if (field != nullptr) {
        return;
    }
    LblEstado->SetCaption(u"");
    db::TDataSet* maestro = dtsFrm->DataSet();
    db::TField* hora = maestro == nullptr ? nullptr : maestro->FindField(u"act_hora");
    db::TField* estado = maestro == nullptr ? nullptr : maestro->FindField(u"act_esta");
    // A dataset without the act_hora field, or a record without a value in it, shows no audit text
    // at all, whatever its act_esta holds.
    if (hora == nullptr || hora->IsNull()) {
        LblAuditoria->SetCaption(u"");
        return;
    }
    rtl::String texto = u"Modificado el " + hora->DisplayText();
    if (estado != nullptr && !estado->IsNull()) {
        texto += u" (" + rtl::Trim(estado->AsString()) + u")";
    }
    LblAuditoria->SetCaption(texto);
}

void TfrmFormaMaestro::Salir1Click(vcl::TComponent* /*sender*/) {
    Close();
}

void TfrmFormaMaestro::ConsultaClick(vcl::TComponent* /*sender*/) {
    // The dialog offers the list's columns that are stored fields.
    std::vector<std::pair<rtl::String, rtl::String>> campos;
    for (int i = 0; i < DBGFrm->Columns().Count(); ++i) {
        const db::TColumn& columna = DBGFrm->Columns()[i];
        // Collected afresh at each opening, so the dialog follows the columns as they are now;
        // hidden ones are left out. Each field name travels with the title the user knows it by.
        if (columna.Visible()) {
            campos.emplace_back(columna.FieldName(), columna.Title());
        }
    }
    QSDBQbe->SetCampos(std::move(campos));
    QSDBQbe->Ejecutar();
}

void TfrmFormaMaestro::HistorialClick(vcl::TComponent* /*sender*/) {
    QHistorialFrm->Mostrar();
}

void TfrmFormaMaestro::QuitarFiltrosClick(vcl::TComponent* /*sender*/) {
    // The sort order is cleared first: the steps below start the queries, and these must already
    // find it gone.
    orden_.clear();
    ordenSql_.clear();
    descendente_ = false;
    if (!EdtBuscar->Text().empty()) {
        EdtBuscar->SetText(u"");  // its change re-queries
    }
    QSDBQbe->Limpiar();
}

void TfrmFormaMaestro::QuitarConsultaClick(vcl::TComponent* /*sender*/) {
    QSDBQbe->Limpiar();
}

void TfrmFormaMaestro::EdtBuscarChange(vcl::TComponent* /*sender*/) {
    // Each change of the text re-queries at once, with no delay to gather several keystrokes.
    ConsultarMaestro();
}

// A calculated field has no column in the database, so the search and the sort need the SQL
// expression that yields it; the query by example gets the same one. Register a field once:
// ExpresionDe stops at the first entry with its name.
void TfrmFormaMaestro::SetCampoCalculado(rtl::StringView campo, rtl::StringView expresion) {
    calculados_.emplace_back(rtl::String(campo), rtl::String(expresion));
    QSDBQbe->SetExpresion(campo, expresion);
}

// Compares names without regard to case and gives null for a field with no expression. The pointer
// leads into calculados_, so it must not be kept across a call to SetCampoCalculado, which may
// move the entries.
const rtl::String* TfrmFormaMaestro::ExpresionDe(rtl::StringView campo) const {
    for (const auto& [c, e] : calculados_) {
        if (rtl::SameText(c, campo)) {
            return &e;
        }
    }
    return nullptr;
}

// Stores the order and leaves the query to ConsultarMaestro. A first click on a title sorts
// ascending, a second descending, a third ascending again; a click on another title starts
// ascending. A title whose field is missing, or cannot be sorted by in SQL, leaves the present
// order as it is.
void TfrmFormaMaestro::DBGFrmTitleClick(vcl::TComponent* /*sender*/, int col) {
    if (col < 0 || col >= DBGFrm->Columns().Count()) {
        return;
    }
    db::TDataSet* maestro = dtsFrm->DataSet();
    const db::TField* field =
        maestro == nullptr ? nullptr : maestro->FindField(DBGFrm->Columns()[col].FieldName());
    if (field == nullptr) {
        return;
    }
    // A calculated column sorts by its expression, names as the search
    // compares them; without one there is nothing to sort by in the query.
    const rtl::String* expresion = ExpresionDe(field->FieldName());
    if (!field->IsDataField() && expresion == nullptr) {
        return;
    }
    // The same title again turns the order round.
    descendente_ = rtl::SameText(orden_, field->FieldName()) && !descendente_;
    // Replaced only after the line above has compared it with the title clicked; the other way
    // round, a new title would look like a repeated one.
    orden_ = field->FieldName();
    // Two forms of the same order are kept: orden_ names the field, to mark its title, and
    // ordenSql_ is what follows ORDER BY. A stored field sorts by its own name, a calculated one
    // by its folded expression.
    ordenSql_ = expresion != nullptr ? busqueda::Plegada(*expresion) : field->FieldName();
    ConsultarMaestro();
}

void TfrmFormaMaestro::SetBusqueda(std::vector<rtl::String> campos) {
    camposBusqueda_ = std::move(campos);
}

// Turns the search box into one condition that holds when any of the search fields matches. For
// "1001", an integer field cod_empl gives cod_empl = 1001, a stored text field must start with
// 1001, and a calculated one may hold it anywhere; the parts are joined by OR. An empty box, or a
// text that no field can take, gives an empty condition, and ConsultarMaestro then adds none.
TCondicionMaestro TfrmFormaMaestro::CondicionBusqueda() const {
    const rtl::String texto = rtl::Trim(EdtBuscar->Text());
    db::TDataSet* maestro = dtsFrm->DataSet();
    if (texto.empty() || maestro == nullptr) {
        return {};
    }
    // Fifteen digits at most, so that the number fits in 64 bits and a floating-point field can
    // hold it exactly. The text is not empty at this point, so all_of has a character to test.
    const bool numero =
        texto.size() <= 15 &&
        std::all_of(texto.begin(), texto.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
    TCondicionMaestro out;
    auto agregar = [&](const rtl::String& parte) {
        out.sql += (out.sql.empty() ? u"(" : u" OR ") + parte;
    };
    bool comienza = false;
    bool contiene = false;
    for (const rtl::String& nombre : camposBusqueda_) {
        const db::TField* field = maestro->FindField(nombre);
        if (field == nullptr) {
            continue;
        }
        // Tested before IsDataField, which would otherwise drop the calculated fields that have an
        // expression.
        if (const rtl::String* expresion = ExpresionDe(field->FieldName())) {
            agregar(busqueda::Coincide(*expresion, u"BUSQUEDA_CONTIENE"));
            contiene = true;
            continue;
        }
        if (!field->IsDataField()) {
            continue;
        }
        switch (field->DataType()) {
            case db::FieldType::SmallInt:
            case db::FieldType::Integer:
            case db::FieldType::LargeInt:
            case db::FieldType::Float:
                if (numero) {
                    // The number is converted and written out again, so only plain digits reach
                    // the SQL text: "007" is searched as 7.
                    agregar(field->FieldName() + u" = " + rtl::IntToStr(rtl::StrToInt64(texto)));
                }
                break;
            case db::FieldType::String:
            case db::FieldType::FixedChar:
                agregar(busqueda::Coincide(field->FieldName(), u"BUSQUEDA_COMIENZA"));
                comienza = true;
                break;
            default:
                break;
        }
    }
    // One parameter serves all the fields of its kind, and it is added only when the condition
    // names it.
    if (comienza) {
        out.parametros.emplace_back(u"BUSQUEDA_COMIENZA", busqueda::PatronComienza(texto));
    }
    if (contiene) {
        out.parametros.emplace_back(u"BUSQUEDA_CONTIENE", busqueda::PatronContiene(texto));
    }
    if (!out.sql.empty()) {
        // Closes the parenthesis opened by the first part. Without the pair, the AND that joins
        // this to the company's condition would bind to the first alternative only, and the others
        // would find rows of any company.
        out.sql += u")";
    }
    return out;
}

void TfrmFormaMaestro::MostrarEstado(rtl::StringView texto) {
    // The text stays until dtsFrmDataChange next sees a change of record and clears it, so it must
    // be set after any query whose result it describes.
    LblEstado->SetCaption(texto);
}

// Every change of company, search, query by example or order ends here. The query is composed
// whole each time from the base text and the state now in force, so a condition that is dropped
// needs no undoing. It first brings the marks and the caption up to date, even when there is no
// dataset yet.
void TfrmFormaMaestro::ConsultarMaestro() {
    // The title sorted by shows its mark, and the query by example what it asks.
    for (int i = 0; i < DBGFrm->Columns().Count(); ++i) {
        db::TColumn& columna = DBGFrm->Columns()[i];
        const bool ordenada = !orden_.empty() && rtl::SameText(columna.FieldName(), orden_);
        columna.SetSortMark(!ordenada      ? db::TSortMark::None
                            : descendente_ ? db::TSortMark::Descending
                                           : db::TSortMark::Ascending);
    }
    LblConsulta->SetCaption(QSDBQbe->Vacio() ? rtl::String()
                                             : u"Consulta por ejemplo: " + QSDBQbe->Descripcion());
    LblConsulta->SetHint(LblConsulta->Caption());
    LblConsulta->SetVisible(!QSDBQbe->Vacio());
    spbQuitarConsulta->SetVisible(!QSDBQbe->Vacio());

    db::TDataSet* maestro = dtsFrm->DataSet();
    if (maestro == nullptr) {
        return;
    }
    // Closed before its text and parameters change; the new ones take effect at the Open below.
    maestro->Close();
    if (auto* cds = dynamic_cast<VClientDataSet*>(maestro)) {
        // Conditions go into the text itself, and the values typed for
        // texts into its parameters: reports copy both into their queries.
        rtl::String condicion;
        // 0 stands for all companies and adds no condition.
        const int empresa = vcl::Application().Tag();
        if (empresa != 0) {
            condicion = u"cod_empr = " + rtl::IntToStr(empresa);
        }
        for (const TCondicionMaestro& parte : {QSDBQbe->Condicion(), CondicionBusqueda()}) {
            if (parte.sql.empty()) {
                continue;
            }
            // With company 2 and a search, the result is "cod_empr = 2 AND (...)"; the first part
            // present goes without the AND.
            condicion += (condicion.empty() ? u"" : u" AND ") + parte.sql;
            for (const auto& [nombre, valor] : parte.parametros) {
                db::TParam* param = cds->Params().FindParam(nombre);
                // A parameter made by an earlier query is used again, so that repeated searches do
                // not pile up parameters of the same name.
                if (param == nullptr) {
                    param = &cds->Params().CreateParam(db::FieldType::String, nombre,
                                                       db::ParamType::Input);
                }
                param->SetAsString(valor);
            }
        }
        rtl::String texto = textoBaseMaestro_;
        if (!condicion.empty()) {
            // The conditions and the order go at the very end, so the base text must not end in an
            // ORDER BY or GROUP BY of its own. "SELECT ... FROM T" with company 2, sorted by X
            // descending, becomes "SELECT ... FROM T WHERE cod_empr = 2 ORDER BY X DESC".
            const bool tieneWhere = rtl::UpperCase(texto).find(u"WHERE") != rtl::String::npos;
            texto += (tieneWhere ? u" AND " : u" WHERE ") + condicion;
        }
        if (!ordenSql_.empty()) {
            texto += u" ORDER BY " + ordenSql_ + (descendente_ ? u" DESC" : u"");
        }
        cds->SetCommandText(texto);
    }
    // A dataset that is not a VClientDataSet is just closed and opened again, with its query
    // untouched.
    maestro->Open();
}

namespace {

// The designed widths of the list, the detail, the company selector and the
// search box, and the least each of them gives up to.
constexpr int kAnchoLista = 400;
// The designed widths repeat the bounds given in the constructor; change them in both places
// together.
constexpr int kAnchoDetalle = 702;
constexpr int kMinimoLista = 200;
constexpr int kAnchoEmpresa = 300;
constexpr int kMinimoEmpresa = 150;
constexpr int kAnchoBuscar = 180;
constexpr int kMinimoBuscar = 100;

}  // namespace

void TfrmFormaMaestro::Resized(int dw, int dh) {
    vcl::TForm::Resized(dw, dh);
    RepartirAncho();
}

void TfrmFormaMaestro::RepartirAncho() {
    // The constructor sets the form's size before it creates the panels, and a resize at that
    // moment must not reach them.
    if (!construida_) {
        return;
    }
    // The list takes what the detail leaves: the detail keeps its designed
    // width on a wide window, and what its contents need on a narrow one.
    const int ancho = ClientWidth() - (PnlFrmPrncpal->Width() - Panel2->Width());
    // What the detail needs: up to the right edge of the controls in its
    // boxes (a box's empty margin may scroll out of sight).
    int contenido = 0;
    // A control with children counts up to its rightmost child, one without children up to its own
    // edge, plus 8 pixels of margin: a box at 10 whose last child ends at 600 needs 618.
    for (int i = 0; i < ScBFrm->ControlCount(); ++i) {
        const vcl::TControl* c = ScBFrm->Control(i);
        int derecha = c->Width();
        if (c->ControlCount() > 0) {
            derecha = 0;
            for (int k = 0; k < c->ControlCount(); ++k) {
                derecha = std::max(derecha, c->Control(k)->Left() + c->Control(k)->Width());
            }
        }
        contenido = std::max(contenido, c->Left() + derecha + 8);
    }
    // At the designed size, 1102 - 702 leaves the list its 400; a wider window gives the whole
    // excess to the list. Below that the detail gives way first, down to its contents: with 1000
    // in all and contents of 650, the list gets 350. The clamp keeps it between 200 and 400, so on
    // a very narrow window the detail gets less than it needs.
    int lista = ancho - std::max(kAnchoDetalle, contenido);
    if (lista < kAnchoLista) {
        lista = std::clamp(ancho - contenido, kMinimoLista, kAnchoLista);
    }
    // Set only when it differs, which spares a new layout of the panels on each resize.
    if (lista != GridPanel1->Width()) {
        GridPanel1->SetWidth(lista);
    }

    // The tool bar: the company selector, then the search box, narrow as
    // much as the controls past the window's edge need, and what stands
    // right of them moves left by as much.
    auto derecha = [](const vcl::TControl* c) { return c->Left() + c->Width(); };
    // An empty list means that the bar still has its designed layout. The designed left edges are
    // recorded the first time something has to move and are not taken again; every later pass
    // computes from them and not from the present positions, so widening the window brings the
    // controls back exactly.
    if (izquierdasBarra_.empty()) {
        int fin = 0;
        for (int i = 0; i < PnlMenu->ControlCount(); ++i) {
            fin = std::max(fin, derecha(PnlMenu->Control(i)));
        }
        if (fin + 4 <= ClientWidth()) {
            return;  // nothing has had to move yet
        }
        for (int i = 0; i < PnlMenu->ControlCount(); ++i) {
            vcl::TControl* c = PnlMenu->Control(i);
            // The selector starts left of its own right edge, so it is not recorded and is resized
            // on its own further down. Of the controls made in the constructor, those past 375 +
            // 300 = 675 are the notes, the query button, and the search label and box.
            if (c->Left() >= derecha(cmbEmpresa)) {
                izquierdasBarra_.emplace_back(c, c->Left());
            }
        }
    }
    const int finEmpresa = cmbEmpresa->Left() + kAnchoEmpresa;
    // The designed right edge of the search box, 805 + 180 = 985 as constructed. It separates the
    // controls that move only by what the selector gives up from those that also gain what the box
    // does.
    const int finBuscar = [&] {
        for (const auto& [c, izquierda] : izquierdasBarra_) {
            if (c == EdtBuscar) {
                return izquierda + kAnchoBuscar;
            }
        }
        return finEmpresa;
    }();
    int fin = 0;
    for (const auto& [c, izquierda] : izquierdasBarra_) {
        // The search box counts with its designed width, as an earlier pass may have left it
        // narrower.
        fin = std::max(fin, izquierda + (c == EdtBuscar ? kAnchoBuscar : c->Width()));
    }
    // What is missing, with 4 pixels kept free at the edge. If the search box is the last control,
    // a client width of 800 lacks 985 + 4 - 800 = 189: the selector gives its limit of 150 and the
    // box the other 39. The box then starts at 655, is 141 wide and ends at 796. Beyond 150 + 80 =
    // 230 nothing more gives way, and the last controls run past the edge.
    const int sobra = std::max(0, fin + 4 - ClientWidth());
    const int menosEmpresa = std::min(sobra, kAnchoEmpresa - kMinimoEmpresa);
    const int menosBuscar = std::min(sobra - menosEmpresa, kAnchoBuscar - kMinimoBuscar);
    cmbEmpresa->SetWidth(kAnchoEmpresa - menosEmpresa);
    for (const auto& [c, izquierda] : izquierdasBarra_) {
        // A control between the selector and the end of the search box, the box included, moves by
        // the selector's share alone; one past the box moves by both shares. When nothing is
        // missing both are 0, and each control returns to its recorded place.
        const int corrida = izquierda >= finBuscar ? menosEmpresa + menosBuscar : menosEmpresa;
        c->SetLeft(izquierda - corrida);
        if (c == EdtBuscar) {
            c->SetWidth(kAnchoBuscar - menosBuscar);
        }
    }
}

void TfrmFormaMaestro::CambiarTamano(int width, int height) {
    // The top left corner stays where it is. The sizes are those of the whole window, not of its
    // client area.
    SetBounds(Left(), Top(), width, height);
}

void TfrmFormaMaestro::CambiarAltura(int height) {
    SetBounds(Left(), Top(), Width(), height);
}
