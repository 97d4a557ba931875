/*
 * Shows the contracts of a company and lets the clerk split each one in percentages over
 * distribution units. The constructor builds the controls and binds the handlers by name;
 * FormCreate then attaches the data module's datasets, so DtmNmUndie must exist by then.
 * AsignacionUnidades makes the unit rows, RecargarGrilla has the data module fill in the stored
 * percentages, typing enables the two buttons, and saving or cancelling goes back through the data
 * module. The report takes its condition from the contract list's own query text. filaMostrada_
 * and the buttons follow the grid, so code that reloads the stored percentages resets them too.
 */
#include "module/forms/UNmUndie.h"

#include <algorithm>

#include "framework/QConsultaEjemplo.h"
#include "framework/QHistorial.h"
#include "framework/QInfoAyuda.h"
#include "framework/QNotas.h"
#include "framework/QRejilla.h"
#include "framework/Ugnnorma.h"
#include "framework/VClientDataSet.h"
#include "framework/VDCOMConnection.h"
#include "module/data/DNmUndie.h"
#include "module/reports/UREPORQ2.h"
#include "platform/db/DataAwareControls.h"
#include "platform/db/DataSource.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Input.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Services.h"

// LiberarFormas keeps this set while the form closes, so handlers run by the close still find it,
// and clears it just before the form is freed.
TFrmNmUndie* FrmNmUndie = nullptr;

namespace {

constexpr uint32_t kNegro = 0xFF000000;

// Sixteen rows of sixteen characters, top row first; the 'X' after the rows names the character
// that is painted in the given colour. The other two glyphs below follow the same layout.
vcl::TBitmap Cruz() {
    return vcl::TBitmap::FromPattern(
        {"................", ".XX..........XX.", ".XXX........XXX.", "..XXX......XXX..",
         "...XXX....XXX...", "....XXX..XXX....", ".....XXXXXX.....", "......XXXX......",
         "......XXXX......", ".....XXXXXX.....", "....XXX..XXX....", "...XXX....XXX...",
         "..XXX......XXX..", ".XXX........XXX.", ".XX..........XX.", "................"},
        'X', kNegro);
}

vcl::TBitmap Visto() {
    return vcl::TBitmap::FromPattern(
        {"................", "..............X.", ".............XX.", "............XXX.",
         "...........XXX..", "..........XXX...", ".X.......XXX....", ".XX.....XXX.....",
         ".XXX...XXX......", "..XXX.XXX.......", "...XXXXX........", "....XXX.........",
         ".....X..........", "................", "................", "................"},
        'X', kNegro);
}

vcl::TBitmap Notas() {
    return vcl::TBitmap::FromPattern(
        {"................", "..XXXXXXXXXX....", "..X........XX...", "..X.XXXXX..X.X..",
         "..X........XXXX.", "..X.XXXXXXX...X.", "..X............X", "..X.XXXXXXXXX..X",
         "..X............X", "..X.XXXXXXXXX..X", "..X............X", "..X.XXXXXX.....X",
         "..X............X", "..XXXXXXXXXXXXXX", "................", "................"},
        'X', 0xFF806000);
}

vcl::TBitmap Icono() {
    vcl::TBitmap icon(32, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool borde = x < 2 || y < 2 || x > 29 || y > 29;
            // Within each block of 8 pixels, columns 3 to 5 form a bar whose height grows with the
            // block: x / 8 = 0 fills y 22 to 25, 1 starts at 17, 2 at 12 and 3 at 7. None touches
            // the border, which is two pixels wide.
            const bool barra =
                y > 6 && y < 26 && (x % 8) > 2 && (x % 8) < 6 && y > 26 - (x / 8 + 1) * 5;
            icon.SetPixel(x, y, borde ? 0xFF1F3F7F : barra ? 0xFF2F8F4F : 0xFFF4F4F0);
        }
    }
    return icon;
}

// The owner frees the control, as VCL components do, so callers may keep the plain pointer for as
// long as the form lives.
template <class T>
T* Crear(vcl::TComponent* owner, vcl::TControl* parent, const char16_t* name) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    return c;
}

vcl::TLabel* Etiqueta(vcl::TComponent* owner, vcl::TControl* parent, const char16_t* name, int left,
                      int top, const char16_t* caption) {
    auto* label = Crear<vcl::TLabel>(owner, parent, name);
    label->SetLeft(left);
    label->SetTop(top);
    label->SetCaption(caption);
    return label;
}

// The header fields share one line, top 33 and height 22, and start disabled; InactiveCabeza
// switches them. The tab order is passed in because it does not follow creation: DBEdit2 is
// created after DBEdit1 but comes before it.
db::TDBEdit* Editor(vcl::TComponent* owner, vcl::TControl* parent, db::TDataSource* source,
                    const char16_t* name, int left, int width, const char16_t* field,
                    vcl::TColor color, int tabOrder) {
    auto* edit = Crear<db::TDBEdit>(owner, parent, name);
    edit->SetBounds(left, 33, width, 22);
    edit->SetDataSource(source);
    edit->SetDataField(field);
    edit->SetColor(color);
    edit->SetEnabled(false);
    edit->SetTabOrder(tabOrder);
    return edit;
}

// Field names looked up in QryEmpleados, in the order the columns are added to the list; a name
// the dataset does not know still gets a column, 64 pixels wide.
constexpr const char16_t* kColumnas[] = {
    u"cod_empl", u"DtfNmbEmpleado", u"nro_cont", u"tip_cont", u"tip_remu", u"por_remu",
    u"man_turn", u"rot_turn",       u"cod_turn", u"cod_gtur", u"tip_sala", u"fec_cont",
    u"fec_ingr", u"fec_venc",       u"tip_rete", u"ind_sind", u"cod_carg", u"cod_esca",
    u"cod_cenp", u"cod_ccos",       u"for_pago", u"mar_tarj", u"ind_acti", u"fec_nomb",
    u"res_nomb", u"fec_pose",       u"res_pose", u"cod_mdej", u"res_deja", u"fec_deja",
    u"cod_tnom", u"cod_gpro",       u"tip_pens", u"reg_cesa", u"fec_cesa", u"fec_vaca",
    u"fec_anti", u"sue_basi",       u"fec_suel", u"sue_ante", u"cod_arbo", u"ide_arbo",
    u"cod_niv1", u"cod_niv2",       u"cod_niv3", u"cod_niv4", u"cod_niv5", u"cod_niv6",
    u"cod_niv7"};

// Wide enough for the column's title and a typical value of its field; the
// list widens a column further when a value shown needs it.
int AnchoColumna(const char16_t* campo) {
    const db::TField* field =
        DtmNmUndie == nullptr ? nullptr : DtmNmUndie->QryEmpleados->FindField(campo);
    if (field == nullptr) {
        return 64;
    }
    int caracteres = 10;  // numbers and dates
    if (field->DataType() == db::FieldType::String ||
        field->DataType() == db::FieldType::FixedChar) {
        // The cap of 30 applies to the field's size only; the title's length, compared next, may
        // exceed it.
        caracteres = std::min(field->Size(), 30);
    }
    // Ten characters give 10 * 11 / 2 + 8 = 63 pixels and thirty give 173. The limits act at the
    // ends: five characters come to 35 and become 40, a title of forty comes to 228 and becomes
    // 200.
    caracteres = std::max(caracteres, static_cast<int>(field->DisplayLabel().size()));
    // About 5.5 pixels a character in the 8-point face, and a margin.
    return std::clamp(caracteres * 11 / 2 + 8, 40, 200);
}

}  // namespace

// The base constructor has already made the controls that are only adjusted here, such as
// PnlFrmPrncpal and DBGFrm. The data module should exist too, as CrearFormas sees to: without it
// every column gets the default width and no dataset is tied to this form's connection.
TFrmNmUndie::TFrmNmUndie(vcl::TComponent* owner) : TfrmFormaMaestro(owner) {
    SetName(u"FrmNmUndie");
    SetCaption(
        u"GESTION ADMON. REC. HUMANOS - Nómina - Relación Unidades de Distribución y Empleado");
    SetClientHeight(457);
    SetIcon(Icono());

    // What the form changes in the base form.
    PnlFrmPrncpal->SetHeight(392);
    Panel2->SetHeight(390);
    DBEUsuario->SetMaxLength(0);
    ImgQuelda->SetHeight(61);
    spbPreview->SetLeft(113);
    spbPreview->SetTop(3);
    NotasQuelda->SetTituloForma(u"Relación unidades de distribución y empleado");
    NotasQuelda->SetForma(u"FrmNmUndie");
    QNvgdrFrm->Hints().Clear();
    // With AutoEdit off, typing in a bound field does not put the dataset in edit mode.
    dtsFrm->SetAutoEdit(false);
    // The same identifier and name that Load stores in gStServerGUID and gStServerName; a change
    // must be made in both places.
    DCOMCnction->SetServerGUID(u"{3F1A9C27-8B4D-4E62-9A15-C07D2E9B6F48}");
    DCOMCnction->SetServerName(u"QNmUndie.QNmUndieDmr");
    for (const char16_t* campo : kColumnas) {
        db::TColumn& columna = DBGFrm->Columns().Add();
        columna.SetFieldName(campo);
        columna.SetVisible(true);
        columna.SetExpanded(false);
        columna.SetWidth(AnchoColumna(campo));
    }

    // Employee header.
    GroupBox1 = Crear<vcl::TGroupBox>(this, ScBFrm, u"GroupBox1");
    GroupBox1->SetBounds(40, 8, 615, 73);
    GroupBox1->SetCaption(u" Empleado ");
    GroupBox1->SetTabOrder(0);
    Lbel1 = Etiqueta(this, GroupBox1, u"Lbel1", 142, 17, u"Identificación");
    DBEdit1 =
        Editor(this, GroupBox1, dtsFrm, u"DBEdit1", 142, 64, u"cod_empl", vcl::clInactiveBorder, 1);
    Label2 = Etiqueta(this, GroupBox1, u"Label2", 40, 17, u"Nro. Contrato");
    DBEdit2 =
        Editor(this, GroupBox1, dtsFrm, u"DBEdit2", 40, 76, u"nro_cont", vcl::clActiveBorder, 0);
    QInfoAyuda1 = new TQInfoAyuda(this);
    QInfoAyuda1->SetName(u"QInfoAyuda1");

    // Unit grid.
    GroupBox3 = Crear<vcl::TGroupBox>(this, ScBFrm, u"GroupBox3");
    GroupBox3->SetBounds(40, 96, 615, 193);
    GroupBox3->SetCaption(u"  Unidades  ");
    GroupBox3->SetTabOrder(1);
    SGUnidad = Crear<vcl::TStringGrid>(this, GroupBox3, u"SGUnidad");
    SGUnidad->SetBounds(79, 24, 457, 113);
    SGUnidad->SetColCount(3);
    SGUnidad->SetRowCount(5);
    // Row 0 holds the titles and columns 0 and 1 the unit's code and name. Fixed cells cannot be
    // edited, which leaves column 2, the percentage, to the clerk.
    SGUnidad->SetFixedRows(1);
    SGUnidad->SetFixedCols(2);
    SGUnidad->SetDefaultRowHeight(17);
    SGUnidad->SetColWidth(0, 84);
    SGUnidad->SetColWidth(1, 267);
    SGUnidad->SetColWidth(2, 73);
    SGUnidad->SetOptions({vcl::goFixedVertLine, vcl::goFixedHorzLine, vcl::goVertLine,
                          vcl::goHorzLine, vcl::goRangeSelect, vcl::goEditing, vcl::goTabs});
    SGUnidad->SetTabOrder(0);
    BitBtnCancelar = Crear<vcl::TBitBtn>(this, GroupBox3, u"BitBtnCancelar");
    BitBtnCancelar->SetBounds(257, 146, 83, 25);
    BitBtnCancelar->SetCaption(u"Porcentaje");
    BitBtnCancelar->SetGlyph(Cruz());
    // Both buttons start disabled; SGUnidadKeyPress enables them once the clerk types in the grid.
    BitBtnCancelar->SetEnabled(false);
    BitBtnCancelar->SetTabOrder(1);
    BitBtnGuardar = Crear<vcl::TBitBtn>(this, GroupBox3, u"BitBtnGuardar");
    BitBtnGuardar->SetBounds(345, 146, 83, 25);
    BitBtnGuardar->SetCaption(u"Porcentaje");
    BitBtnGuardar->SetGlyph(Visto());
    BitBtnGuardar->SetEnabled(false);
    BitBtnGuardar->SetTabOrder(2);
    PnlTotal = Crear<vcl::TPanel>(this, GroupBox3, u"PnlTotal");
    PnlTotal->SetBounds(441, 147, 95, 22);
    PnlTotal->SetAlignment(vcl::TAlignment::taRightJustify);
    PnlTotal->SetBevelOuter(vcl::TBevelCut::bvLowered);
    PnlTotal->SetBorderWidth(4);
    PnlTotal->SetColor(vcl::clInactiveBorder);
    PnlTotal->SetCaption(u"PnlTotal");
    PnlTotal->SetTabOrder(3);
    // The unit grid grows downwards with the window, its buttons and total
    // below it; at the designed size everything is where it was placed.
    GroupBox3->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akBottom});
    SGUnidad->SetAnchors({vcl::akLeft, vcl::akTop, vcl::akBottom});
    for (vcl::TControl* abajo :
         std::initializer_list<vcl::TControl*>{BitBtnCancelar, BitBtnGuardar, PnlTotal}) {
        abajo->SetAnchors({vcl::akLeft, vcl::akBottom});
    }
    // Both buttons say "Porcentaje"; the hints and the keys tell them apart.
    BitBtnCancelar->SetHint(u"Cancelar los cambios (Ctrl+Z)");
    BitBtnCancelar->SetShowHint(true);
    BitBtnGuardar->SetHint(u"Guardar los porcentajes (Ctrl+S)");
    BitBtnGuardar->SetShowHint(true);
    auto* porcentajes = new vcl::TMenuItem(this);
    porcentajes->SetName(u"Porcentajes1");
    porcentajes->SetCaption(u"&Porcentajes");
    // Index 1 puts the menu second in the main menu, counting from 0.
    MMnFrm->Items()->Insert(1, porcentajes);
    for (auto [nombre, titulo, tecla, boton] :
         {std::tuple{u"GuardarPorcentajes1", u"&Guardar", u'S', BitBtnGuardar},
          std::tuple{u"CancelarPorcentajes1", u"&Cancelar los cambios", u'Z', BitBtnCancelar}}) {
        auto* item = new vcl::TMenuItem(this);
        item->SetName(nombre);
        item->SetCaption(titulo);
        item->SetShortCut(vcl::ShortCut(static_cast<uint16_t>(tecla), {vcl::ssCtrl}));
        // As a click on the button, which does nothing while it is disabled.
        item->OnClick = [boton](vcl::TComponent*) { vcl::Click(boton); };
        porcentajes->Add(item);
    }

    CrearHerramientas();
    CrearReorganizaciones();

    QNotas1 = Crear<TQNotas>(this, GroupBox1, u"QNotas1");
    QNotas1->SetBounds(117, 32, 24, 24);
    QNotas1->SetFlat(true);
    QNotas1->SetGlyph(Notas());
    QNotas1->SetHint(u"Notas Quelda");
    QNotas1->SetShowHint(true);
    QNotas1->SetCampo(u"cod_empl");
    QNotas1->SetTituloForma(u"Notas Quelda ");
    QNotas1->SetForma(u"FrmNmUndie");
    QNotas1->SetAlmacen(CdsNotas);
    // The employee's name as the list shows it, for sorting and searching.
    SetCampoCalculado(u"DtfNmbEmpleado",
                      u"(SELECT e.nom_empl || ' ' || e.ape_empl FROM BI_EMPLE e WHERE e.cod_empr = "
                      u"NM_CONTR.cod_empr AND e.cod_empl = NM_CONTR.cod_empl)");
    SetBusqueda({u"cod_empl", u"nro_cont", u"DtfNmbEmpleado"});
    Label1 = Etiqueta(this, GroupBox1, u"Label1", 207, 17, u"Nombres");
    DBEDtfNmbsEmpleado = Editor(this, GroupBox1, dtsFrm, u"DBEDtfNmbsEmpleado", 207, 154,
                                u"DtfNmbsEmpleado", vcl::clInactiveBorder, 2);
    Label3 = Etiqueta(this, GroupBox1, u"Label3", 362, 17, u"Apellidos");
    DBEDtfApeEmpleado = Editor(this, GroupBox1, dtsFrm, u"DBEDtfApeEmpleado", 362, 154,
                               u"DtfApeEmpleado", vcl::clInactiveBorder, 3);
    Label4 = Etiqueta(this, GroupBox1, u"Label4", 517, 17, u"Cod. Interno");
    DBEDtfCodInte = Editor(this, GroupBox1, dtsFrm, u"DBEDtfCodInte", 517, 40, u"DtfCodInte",
                           vcl::clInactiveBorder, 4);
    // What a screen reader calls the fields (their labels) and the controls
    // whose caption does not say what they are.
    for (auto [etiqueta, campo] :
         {std::pair{Lbel1, DBEdit1}, std::pair{Label2, DBEdit2},
          std::pair{Label1, DBEDtfNmbsEmpleado}, std::pair{Label3, DBEDtfApeEmpleado},
          std::pair{Label4, DBEDtfCodInte}}) {
        etiqueta->SetFocusControl(campo);
    }
    SGUnidad->SetAccessibleName(u"Unidades");
    PnlTotal->SetAccessibleName(u"Total");
    BitBtnGuardar->SetAccessibleName(u"Guardar porcentajes");
    BitBtnCancelar->SetAccessibleName(u"Cancelar los cambios");

    // The tuples carry the addresses of the members, since the loop creates the datasets and
    // stores them there.
    for (auto [ds, name, provider] : {std::tuple{&qryError, u"qryError", u"DtsPError"},
                                      std::tuple{&QryGnUempr, u"QryGnUempr", u"DtsPGnUempr"}}) {
        *ds = new VClientDataSet(this);
        (*ds)->SetName(name);
        (*ds)->SetProviderName(provider);
        (*ds)->SetRemoteServer(DCOMCnction);
        (*ds)->SetCompany(0);
        (*ds)->SetVAuditFields(false);
    }

    // The form's resource: its handlers by name replace the base form's.
    PublishMethod(u"FormCreate", this, &TFrmNmUndie::FormCreate);
    PublishMethod(u"cmbEmpresaChange", this, &TFrmNmUndie::cmbEmpresaChange);
    PublishMethod(u"dtsFrmDataChange", this, &TFrmNmUndie::dtsFrmDataChange);
    PublishMethod(u"BitBtnReporte", this, &TFrmNmUndie::BitBtnReporte);
    PublishMethod(u"PrepararPgina1Click", this, &TFrmNmUndie::PrepararPgina1Click);
    PublishMethod(u"SGUnidadKeyPress", this, &TFrmNmUndie::SGUnidadKeyPress);
    PublishMethod(u"SGUnidadKeyUp", this, &TFrmNmUndie::SGUnidadKeyUp);
    PublishMethod(u"SGUnidadSelectCell", this, &TFrmNmUndie::SGUnidadSelectCell);
    PublishMethod(u"BitBtnCancelarClick", this, &TFrmNmUndie::BitBtnCancelarClick);
    PublishMethod(u"BitBtnGuardarClick", this, &TFrmNmUndie::BitBtnGuardarClick);
    PublishMethod(u"DBEdit1Change", this, &TFrmNmUndie::DBEdit1Change);
    // All four commands share the report handler; the casts give the braced list a single element
    // type.
    for (vcl::TComponent* comando :
         {static_cast<vcl::TComponent*>(spbReporte), static_cast<vcl::TComponent*>(spbPreview),
          static_cast<vcl::TComponent*>(Imprimir3), static_cast<vcl::TComponent*>(Imprimir1)}) {
        BindEvent(comando, u"OnClick", u"BitBtnReporte");
    }
    BindEvent(PrepararPgina1, u"OnClick", u"PrepararPgina1Click");
    // Binding goes by the names published above, so a handler renamed there must be renamed here
    // too.
    BindEvent(SGUnidad, u"OnKeyPress", u"SGUnidadKeyPress");
    BindEvent(SGUnidad, u"OnKeyUp", u"SGUnidadKeyUp");
    BindEvent(SGUnidad, u"OnSelectCell", u"SGUnidadSelectCell");
    BindEvent(BitBtnCancelar, u"OnClick", u"BitBtnCancelarClick");
    BindEvent(BitBtnGuardar, u"OnClick", u"BitBtnGuardarClick");
    BindEvent(DBEdit1, u"OnChange", u"DBEdit1Change");

    // The data module's datasets name this form's connection.
    if (DtmNmUndie != nullptr) {
        DtmNmUndie->VincularConexion(DCOMCnction);
    }
}

// The datasets and the history callbacks are attached before the base FormCreate runs; the notes
// get their dataset and user code after it. The callbacks read DtmNmUndie at each call and hold no
// pointer of their own.
void TFrmNmUndie::FormCreate(vcl::TComponent* Sender) {
    dtsFrm->SetDataSet(DtmNmUndie->QryEmpleados);
    QSDBQbe->SetDataset(DtmNmUndie->QryEmpleados);
    QHistorialFrm->OnRegistro = [] { return DtmNmUndie->HistorialContrato(); };
    QHistorialFrm->OnEmpresa = [] { return DtmNmUndie->HistorialEmpresa(); };
    gStNombProg = u"QNmUndie";
    TfrmFormaMaestro::FormCreate(Sender);
    QNotas1->SetDataSet(DtmNmUndie->QryEmpleados);
    QNotas1->SetCodigoUsuario(CodiUsua());
}

void TFrmNmUndie::cmbEmpresaChange(vcl::TComponent* Sender) {
    TfrmFormaMaestro::cmbEmpresaChange(Sender);
    TDtmNmUndie& dm = *DtmNmUndie;
    dm.QryBiEmple->Close();
    dm.QryUnidades->Close();
    dm.QryGnEmpre->Close();
    dm.QryGnEmpre->Params().ParamByName(u"PSM_COD_EMPR").SetAsSmallInt(EmpresaActual());
    dm.QryGnEmpre->Open();
    // With one company chosen, the unit rows are the same for all its contracts, so they are built
    // once here. Under 0 they depend on the contract, and dtsFrmDataChange builds them at each
    // record change.
    if (EmpresaActual() != 0) {
        AsignacionUnidades();
        RecargarGrilla();
    }
}

void TFrmNmUndie::dtsFrmDataChange(vcl::TComponent* Sender, db::TField* Field) {
    TfrmFormaMaestro::dtsFrmDataChange(Sender, Field);
    // A null Field means that the record or the whole dataset changed, not the value of one field.
    // The rows must be built before RecargarGrilla, which loads percentages into them.
    if (Field == nullptr) {
        if (EmpresaActual() == 0) {
            AsignacionUnidades();
        }
        RecargarGrilla();
    }
}

// A change in the employee code shown also reloads the grid, which drops percentages typed but not
// saved.
void TFrmNmUndie::DBEdit1Change(vcl::TComponent* /*Sender*/) {
    RecargarGrilla();
}

void TFrmNmUndie::RecargarGrilla() {
    // Comes first: if the load raises, the buttons and filaMostrada_ stay as they were.
    DtmNmUndie->PorcentajeEmpleado();
    // The buttons follow the grid: it shows this contract as stored.
    BitBtnCancelar->SetEnabled(false);
    BitBtnGuardar->SetEnabled(false);
    // Forgets the row already reported, so that a wrong value in the same row of the next contract
    // is reported again.
    filaMostrada_.reset();
}

void TFrmNmUndie::BitBtnReporte(vcl::TComponent* /*Sender*/) {
    TDtmNmUndie& dm = *DtmNmUndie;
    AbrirReporte();
    dm.frxRNmUndie->ShowReport(true);
    // The rows are needed only for this showing; AbrirReporte rebuilds the text and reopens the
    // query every time.
    dm.QrUndieRpt->Close();
}

// Prepares the report query in three steps: rebuild its text, copy the list's parameter values,
// open it. For company 3 the condition reads "COD_EMPR = 3 and cod_empl in (select cod_empl FROM
// ...) and nro_cont in (select nro_cont FROM ...)", followed by the order by cod_undi.
void TFrmNmUndie::AbrirReporte() {
    TDtmNmUndie& dm = *DtmNmUndie;
    const int16_t empresa = EmpresaActual();
    dm.AbrirUnidades(empresa);

    // The contracts the list shows: its text from FROM on, as it stands.
    const rtl::String& contratos = dm.QryEmpleados->CommandText();
    const size_t from = contratos.find(u"FROM");
    const rtl::String parteFrom = from == rtl::String::npos ? contratos : contratos.substr(from);

    // Every run rebuilds the condition from the report query's own WHERE.
    dm.QrUndieRpt->Close();
    rtl::String texto = dm.QrUndieRpt->CommandText();
    const size_t where = rtl::UpperCase(texto).find(u"WHERE");
    if (where != rtl::String::npos) {
        // Keeps the text up to WHERE and one character more: 5 for the word, 1 for the separator.
        // "select * from t where x = 1" has it at 16 and is cut at 22, leaving "select * from t
        // where ". What an earlier run appended is cut the same way, so conditions do not pile up.
        // std::min covers a text that ends right at WHERE.
        texto.erase(std::min(texto.size(), where + 5 + 1));
    }
    dm.QrUndieRpt->SetCommandText(texto);
    texto += u" COD_EMPR = " + rtl::IntToStr(empresa);
    dm.QrUndieRpt->SetCommandText(texto);
    texto += u" and cod_empl in (select cod_empl " + parteFrom + u") ";
    dm.QrUndieRpt->SetCommandText(texto);
    texto += u" and nro_cont in (select nro_cont " + parteFrom + u") ";
    dm.QrUndieRpt->SetCommandText(texto);
    texto += u" ORDER  by cod_undi";
    dm.QrUndieRpt->SetCommandText(texto);
    // The values the list's text binds (what the user searched for) go with it.
    for (int i = 0; i < dm.QryEmpleados->Params().Count(); ++i) {
        const db::TParam& valor = dm.QryEmpleados->Params()[i];
        // A parameter the report query already has only takes the new value; otherwise one is
        // created with the name and type it has in the list's query.
        db::TParam* param = dm.QrUndieRpt->Params().FindParam(valor.Name());
        if (param == nullptr) {
            param = &dm.QrUndieRpt->Params().CreateParam(valor.DataType(), valor.Name(),
                                                         db::ParamType::Input);
        }
        param->SetValue(valor.Value());
    }
    dm.QrUndieRpt->Open();

    // Read from the printer at each run, so a setup made through PrepararPgina1Click counts for
    // the next report. RptNmUnemp is created after this form: handlers may use it, the constructor
    // may not.
    RptNmUnemp->QCKReporte->page.orientation =
        vcl::Printer().Orientation() == vcl::TPrinterOrientation::poLandscape
            ? report::Orientation::Landscape
            : report::Orientation::Portrait;
}

void TFrmNmUndie::PrepararPgina1Click(vcl::TComponent* /*Sender*/) {
    RptNmUnemp->PrinterSetupDialog1->Execute();
}

// The argument means inactive: true disables the five header fields and gives them the border
// colour, false enables them on the window colour.
void TFrmNmUndie::InactiveCabeza(bool pBoActivo) {
    db::TDBEdit* const cabecera[] = {DBEdit1, DBEdit2, DBEDtfNmbsEmpleado, DBEDtfApeEmpleado,
                                     DBEDtfCodInte};
    for (db::TDBEdit* edit : cabecera) {
        edit->SetEnabled(!pBoActivo);
    }
    for (db::TDBEdit* edit : cabecera) {
        edit->SetColor(pBoActivo ? vcl::clInactiveBorder : vcl::clWindow);
    }
}

rtl::String TFrmNmUndie::CodiUsua() const {
    return gStCodiUsua;
}

// Rebuilds the grid with one row per unit and every percentage at "0"; the stored values come
// afterwards, from RecargarGrilla. The contract is forgotten and the side column removed before
// the rows change, so a failure halfway leaves a grid that is tied to no contract.
void TFrmNmUndie::AsignacionUnidades() {
    TDtmNmUndie& dm = *DtmNmUndie;
    const int16_t empresa = EmpresaActual();
    // The rows change: until the next load the grid shows no contract.
    dm.OlvidarContratoDeLaGrilla();
    QuitarGuardadaAlLado();
    dm.AbrirUnidades(empresa);

    // Under "all companies" the query holds every company's units: the
    // grid takes those of the contract's own company.
    const int16_t empresaContrato =
        dm.QryEmpleadoscod_empr->IsNull()
            ? empresa
            : static_cast<int16_t>(dm.QryEmpleadoscod_empr->AsInteger());
    // With all companies shown and a contract of company 3, the filter is "cod_empr = 3". When the
    // contract's company is null, the company shown is used instead.
    dm.QryUnidades->SetFilter(u"cod_empr = " + rtl::IntToStr(empresaContrato));
    dm.QryUnidades->SetFiltered(true);

    // Read with the filter on, so that the count equals the rows the loop below visits. One more
    // row holds the titles: 4 units give 5 rows.
    const int unidades = dm.QryUnidades->RecordCount();
    SGUnidad->SetRowCount(unidades + 1);
    SGUnidad->SetCell(0, 0, u"Código");
    SGUnidad->SetCell(1, 0, u"Nombre Unidad de Distribución");
    SGUnidad->SetCell(2, 0, u"Porcentaje");
    // A VCL grid keeps at least one row that is not fixed, so the title row can be fixed only when
    // a unit follows it. It is set again each time because a company without units brings the grid
    // down to one row.
    if (unidades > 0) {
        SGUnidad->SetFixedRows(1);
    }
    db::TField* codigo = dm.QryUnidades->FieldByName(u"cod_unid");
    db::TField* nombre = dm.QryUnidades->FieldByName(u"nom_unid");
    int fila = 1;
    for (dm.QryUnidades->First(); !dm.QryUnidades->Eof(); dm.QryUnidades->Next()) {
        SGUnidad->SetCell(0, fila, rtl::IntToStr(codigo->AsInteger()));
        SGUnidad->SetCell(1, fila, nombre->AsString());
        // A number in every cell lets SumarPorcentajesGrilla and FilaNoNumerica work before the
        // stored split is loaded.
        SGUnidad->SetCell(2, fila, u"0");
        ++fila;
    }
    // Puts a wide condition in place of the one for a single company; filtering itself stays on.
    // Without this, QryUnidades would remain limited to the company of this contract.
    dm.QryUnidades->SetFilter(u" cod_empr >= 0 ");
}

// Adds column 2 from row 1 down, past the titles: 60 and 40 give 100. StrToFloat raises on a cell
// that is not a number, an empty one included, so a caller that wants no message asks
// FilaNoNumerica first.
long double TFrmNmUndie::SumarPorcentajesGrilla() {
    long double total = 0;
    for (int fila = 1; fila < SGUnidad->RowCount(); ++fila) {
        total += rtl::StrToFloat(SGUnidad->Cell(2, fila));
    }
    return total;
}

// A key press counts as a change even if the text ends up the same. The status line is cleared so
// that the message of an earlier save does not stand beside values not yet saved.
void TFrmNmUndie::SGUnidadKeyPress(vcl::TComponent* /*Sender*/, char16_t& /*Key*/) {
    BitBtnCancelar->SetEnabled(true);
    BitBtnGuardar->SetEnabled(true);
    MostrarEstado(u"");
}

// Returns the first row, from the top, whose percentage does not convert, or nothing when the sum
// can be made. It uses the conversion that reports failure by its result, so asking shows no
// message.
std::optional<int> TFrmNmUndie::FilaNoNumerica() const {
    long double valor = 0;
    for (int fila = 1; fila < SGUnidad->RowCount(); ++fila) {
        if (!rtl::TryStrToFloat(SGUnidad->Cell(2, fila), valor)) {
            return fila;
        }
    }
    return std::nullopt;
}

void TFrmNmUndie::SGUnidadKeyUp(vcl::TComponent* /*Sender*/, uint16_t& /*Key*/,
                                vcl::TShiftState /*Shift*/) {
    // One message per wrong percentage: while the clerk mends it (a
    // Backspace that leaves it empty, say) the total only keeps its text.
    const std::optional<int> fila = FilaNoNumerica();
    // The test of `fila` itself matters: two empty optionals compare equal, and without it the
    // total would not be refreshed while every cell is a number.
    if (fila && fila == filaMostrada_) {
        return;
    }
    // Stored before the sum, which raises for a wrong cell. Emptying row 2 stores 2 and raises
    // once; the next keys return above while row 2 is still the first wrong one. Once it is
    // mended, the empty value is stored and the total shows, for example, "100 %".
    filaMostrada_ = fila;
    PnlTotal->SetCaption(rtl::FloatToStr(SumarPorcentajesGrilla()) + u" %");
}

void TFrmNmUndie::SGUnidadSelectCell(vcl::TComponent* /*Sender*/, int ACol, int /*ARow*/,
                                     bool& CanSelect) {
    // The stored split beside the percentages is there to be seen only.
    CanSelect = ACol <= 2;
}

void TFrmNmUndie::BitBtnCancelarClick(vcl::TComponent* /*Sender*/) {
    // The same steps as RecargarGrilla: the stored percentages replace the typed ones, and if the
    // load raises the buttons stay enabled.
    DtmNmUndie->PorcentajeEmpleado();
    BitBtnCancelar->SetEnabled(false);
    BitBtnGuardar->SetEnabled(false);
    filaMostrada_.reset();
}

// After a refused save there are still values to send again or to cancel, so both buttons are
// enabled. The total is recomputed only when every cell is a number; otherwise the sum would raise
// a second error on top of the refusal being reported.
void TFrmNmUndie::DespuesDeUnRechazo() {
    BitBtnCancelar->SetEnabled(true);
    BitBtnGuardar->SetEnabled(true);
    if (!FilaNoNumerica()) {
        PnlTotal->SetCaption(rtl::FloatToStr(SumarPorcentajesGrilla()) + u" %");
    }
}

void TFrmNmUndie::BitBtnGuardarClick(vcl::TComponent* /*Sender*/) {
    // A save ends in one of four ways: stored; stored but followed by an error, which also leaves
    // the buttons disabled; refused with a choice offered to the clerk; or failed, with the error
    // passed on. The first handler that fits is the one that runs, so the general std::exception
    // must stay last.
    try {
        DtmNmUndie->GuardarEmpleado();
    } catch (const EGuardadaSinRecargar& e) {
        // Stored: nothing is left to save or cancel.
        BitBtnCancelar->SetEnabled(false);
        BitBtnGuardar->SetEnabled(false);
        filaMostrada_.reset();
        throw rtl::Exception(e.Message());
    } catch (const ECambioAjeno& e) {
        DespuesDeUnRechazo();
        OfrecerLoEscrito(e.Message());
        return;
    } catch (const std::exception& e) {
        DespuesDeUnRechazo();
        // Raised again as an rtl::Exception that carries only the message text, after the buttons
        // and total are back in order.
        throw rtl::Exception(vcl::ExceptionMessage(e));
    }
    BitBtnCancelar->SetEnabled(false);
    BitBtnGuardar->SetEnabled(false);
    filaMostrada_.reset();
    const int unidades = DtmNmUndie->UnidadesGuardadas();
    // Reads, for example, "Distribución guardada: 2 unidades, 100 %"; the last part is the total
    // panel's caption as it stands, with its percent sign.
    MostrarEstado(u"Distribución guardada: " + rtl::IntToStr(unidades) +
                  (unidades == 1 ? u" unidad, " : u" unidades, ") + PnlTotal->Caption());
}

// Asks the clerk what to do with the typed values after a refusal. The answer is the position of
// the button in the list, from 0: 0 keeps what was typed, 1 applies the clerk's changes to the
// stored split, and anything else leaves the grid untouched. None of the answers saves.
void TFrmNmUndie::OfrecerLoEscrito(const rtl::String& rechazo) {
    const int eleccion = vcl::Ask(
        rechazo +
            u"\n\nLa distribución guardada ahora se puede ver en la columna \"Guardado ahora\", al "
            u"lado de la suya. Conservar lo escrito deja todos sus valores; aplicar sus cambios "
            u"pone los suyos solo donde usted cambió la distribución que había cargado. Nada se "
            u"guarda hasta que vuelva a guardar.",
        {u"&Conservar lo escrito", u"&Aplicar mis cambios a la guardada",
         u"&Dejar la grilla como está"});
    if (eleccion != 0 && eleccion != 1) {
        return;  // as typed: the next save is refused again, Cancel shows what is stored
    }
    // The flag is true only for the second button. The call loads the grid again, so
    // DespuesDeUnRechazo follows it to enable the buttons and compute the total from the new
    // values.
    DtmNmUndie->CargarGuardadaConLoEscrito(eleccion == 1);
    DespuesDeUnRechazo();
}

// Adds column 3 with the stored split, for reading only, since SGUnidadSelectCell refuses columns
// above 2. The total width does not change: 84 + 267 + 73 is 424, and so is 84 + 194 + 73 + 73.
void TFrmNmUndie::MostrarGuardadaAlLado(const std::vector<rtl::String>& textos) {
    SGUnidad->SetColCount(4);
    // The four columns in the grid's width: the names give up what the new one takes.
    SGUnidad->SetColWidth(1, 267 - 73);
    SGUnidad->SetColWidth(3, 73);
    SGUnidad->SetCell(3, 0, u"Guardado ahora");
    // `textos` must follow the order of the unit rows and has no entry for the titles: textos[0]
    // goes to row 1. The loop stops at the shorter of the two, so a list of another length is
    // never read past its end.
    for (int fila = 1; fila < SGUnidad->RowCount() && fila <= static_cast<int>(textos.size());
         ++fila) {
        SGUnidad->SetCell(3, fila, textos[static_cast<size_t>(fila - 1)]);
    }
}

// Undoes MostrarGuardadaAlLado and gives the names their 267 pixels back. With no side column it
// does nothing, so AsignacionUnidades can call it at every rebuild.
void TFrmNmUndie::QuitarGuardadaAlLado() {
    if (SGUnidad->ColCount() > 3) {
        SGUnidad->SetColCount(3);
        SGUnidad->SetColWidth(1, 267);
    }
}
