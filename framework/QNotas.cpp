/*
 * Keeps notes in RR_NOTAS under a form name and a record key, read and written through the dataset
 * given as almacen_. A click hands the button to the shared Editor, which can call Notas and
 * AgregarNota. Both first go through AbrirAlmacen, which reopens the store for the key that Clave
 * gives at that moment.
 */
#include "framework/QNotas.h"

#include "framework/VClientDataSet.h"
#include "platform/db/Fields.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Input.h"

TQNotas::TQNotas(vcl::TComponent* owner) : vcl::TSpeedButton(owner) {}

std::function<void(TQNotas&)>& TQNotas::Editor() {
    static std::function<void(TQNotas&)> editor;
    return editor;
}

void TQNotas::DoClick() {
    vcl::TSpeedButton::DoClick();
    if (Editor()) {
        vcl::WaitingForUser();
        Editor()(*this);
    }
}

// Empty also stands for no dataset, no field name or a closed dataset, which AgregarNota takes as
// no record.
rtl::String TQNotas::Clave() const {
    if (dataset_ == nullptr || campo_.empty() || !dataset_->Active()) {
        return {};
    }
    return dataset_->FieldByName(campo_)->AsString();
}

// Closes first, so that the query runs again with the current form and key; notes come oldest
// first.
void TQNotas::AbrirAlmacen() {
    if (almacen_ == nullptr) {
        throw rtl::EDatabaseError(u"Las notas no tienen dónde guardarse");
    }
    almacen_->Close();
    almacen_->SetProviderName(u"DtsPNotas");
    almacen_->SetCommandText(
        u"SELECT NOT_FORM, NOT_CLAV, NOT_USUA, NOT_HORA, NOT_TEXT FROM RR_NOTAS "
        u"WHERE NOT_FORM = :FORMA AND NOT_CLAV = :CLAVE ORDER BY NOT_HORA");
    // The two parameters are created together, so a missing FORMA means CLAVE is missing too.
    if (almacen_->Params().FindParam(u"FORMA") == nullptr) {
        almacen_->Params().CreateParam(db::FieldType::String, u"FORMA", db::ParamType::Input);
        almacen_->Params().CreateParam(db::FieldType::String, u"CLAVE", db::ParamType::Input);
    }
    almacen_->Params().ParamByName(u"FORMA").SetAsString(forma_);
    almacen_->Params().ParamByName(u"CLAVE").SetAsString(Clave());
    almacen_->Open();
}

std::vector<TQNotas::Nota> TQNotas::Notas() {
    AbrirAlmacen();
    std::vector<Nota> out;
    for (almacen_->First(); !almacen_->Eof(); almacen_->Next()) {
        out.push_back({almacen_->FieldByName(u"NOT_USUA")->AsString(),
                       almacen_->FieldByName(u"NOT_HORA")->AsDateTime(),
                       almacen_->FieldByName(u"NOT_TEXT")->AsString()});
    }
    return out;
}

void TQNotas::AgregarNota(rtl::StringView texto) {
    // Without this check a note would be stored under an empty key, tied to no record.
    if (Clave().empty()) {
        throw rtl::EDatabaseError(u"No hay un registro al que agregar la nota");
    }
    AbrirAlmacen();
    almacen_->Append();
    almacen_->FieldByName(u"NOT_FORM")->SetAsString(forma_);
    almacen_->FieldByName(u"NOT_CLAV")->SetAsString(Clave());
    almacen_->FieldByName(u"NOT_USUA")->SetAsString(codigoUsuario_);
    almacen_->FieldByName(u"NOT_HORA")->SetAsDateTime(rtl::DateTime::Now());
    almacen_->FieldByName(u"NOT_TEXT")->SetAsString(texto);
    almacen_->Post();
    // Zero tolerates no errors, so any refused change counts as failure. CancelUpdates then drops
    // the pending note, which would otherwise stay in the store's change log.
    if (almacen_->ApplyUpdates(0) != 0) {
        const rtl::String error = almacen_->LastReconcileError();
        almacen_->CancelUpdates();
        throw rtl::EDatabaseError(u"No se pudo guardar la nota: " + error);
    }
}
