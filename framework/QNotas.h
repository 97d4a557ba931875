// Notes kept per form and record by the users.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Buttons.h"

namespace db {
class TDataSet;
}  // namespace db
class VClientDataSet;

// A flat button on the form that opens the current record's notes.
class RRHH_API TQNotas : public vcl::TSpeedButton {
  public:
    explicit TQNotas(vcl::TComponent* owner);

    // The dataset whose current record the notes belong to, and the field
    // that identifies it.
    void SetDataSet(db::TDataSet* dataset) { dataset_ = dataset; }
    db::TDataSet* DataSet() const { return dataset_; }
    void SetCampo(rtl::StringView campo) { campo_ = rtl::String(campo); }
    const rtl::String& Campo() const { return campo_; }
    void SetTituloForma(rtl::StringView titulo) { tituloForma_ = rtl::String(titulo); }
    const rtl::String& TituloForma() const { return tituloForma_; }
    void SetForma(rtl::StringView forma) { forma_ = rtl::String(forma); }
    const rtl::String& Forma() const { return forma_; }
    // The user who writes new notes.
    void SetCodigoUsuario(rtl::StringView usuario) { codigoUsuario_ = rtl::String(usuario); }
    const rtl::String& CodigoUsuario() const { return codigoUsuario_; }
    // The dataset on the server connection that reads and writes the notes.
    void SetAlmacen(VClientDataSet* almacen) { almacen_ = almacen; }

    struct Nota {
        rtl::String usuario;
        rtl::DateTime hora;
        rtl::String texto;
    };
    // The current record's key as the notes store it.
    rtl::String Clave() const;
    std::vector<Nota> Notas();
    void AgregarNota(rtl::StringView texto);

    // Shows the notes of the current record; the desktop sets it.
    static std::function<void(TQNotas&)>& Editor();

  protected:
    void DoClick() override;

  private:
    void AbrirAlmacen();

    db::TDataSet* dataset_ = nullptr;
    rtl::String campo_;
    rtl::String tituloForma_;
    rtl::String forma_;
    rtl::String codigoUsuario_;
    VClientDataSet* almacen_ = nullptr;
};
