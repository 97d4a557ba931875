// Query by example: the conditions a user types over the columns of a
// master list.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Api.h"
#include "platform/rtl/String.h"
#include "platform/vcl/Component.h"

namespace db {
class TDataSet;
class TField;
}  // namespace db

// A condition for a master list's query text, with the values it binds by
// name (parameters of text type).
struct RRHH_API TCondicionMaestro {
    rtl::String sql;
    std::vector<std::pair<rtl::String, rtl::String>> parametros;
};

// Query by example: the values a user types for the columns of a dataset,
// turned into a condition in which every value of a stored field is a
// literal of its column's type. A calculated column the form gave an SQL
// expression for is matched by the host's search rule (Busqueda.h): its
// text holds the value anywhere, case and accents aside, the value bound
// as a parameter.
class RRHH_API TQSDBQbe : public vcl::TComponent {
  public:
    explicit TQSDBQbe(vcl::TComponent* owner);

    void SetDataset(db::TDataSet* dataset) { dataset_ = dataset; }
    db::TDataSet* Dataset() const { return dataset_; }

    // The value typed for a column; empty text removes its condition. A
    // trailing '*' on a text column matches everything that starts so.
    // Raises rtl::EConvertError when the value does not fit the column.
    void SetValor(rtl::StringView campo, rtl::StringView valor);
    rtl::String Valor(rtl::StringView campo) const;
    void Limpiar();
    bool Vacio() const { return condiciones_.empty(); }

    // "campo = literal AND ...", empty without conditions.
    TCondicionMaestro Condicion() const;
    // What the conditions ask, for the user: "Nro. Contrato = C-1; Nombres
    // contiene martinez"; empty without conditions.
    rtl::String Descripcion() const;

    // A calculated field that can be asked for: `expresion` is its text in
    // SQL over the dataset's row.
    void SetExpresion(rtl::StringView campo, rtl::StringView expresion);

    // Every value at once (a pair per field; empty values remove their
    // conditions, fields not named keep theirs): all of them are checked
    // before any condition changes, and the form re-queries once.
    void Aplicar(const std::vector<std::pair<rtl::String, rtl::String>>& valores);

    // Asks the user for the values (the desktop's dialog) and applies them;
    // false when there is no dialog or the user cancelled.
    bool Ejecutar();
    // The dialog: the fields to offer, each with its label and value, in
    // the list's order; true and the new values when the user accepted.
    struct Campo {
        rtl::String campo;
        rtl::String titulo;
        rtl::String valor;
        bool contiene = false;  // matched anywhere in the text, case and accents aside
    };
    using Dialogo = std::function<bool(std::vector<Campo>& campos)>;
    static Dialogo& DialogoConsulta();
    // The fields the dialog offers (the list's columns); all data fields of
    // the dataset when not given.
    void SetCampos(std::vector<std::pair<rtl::String, rtl::String>> campos) {
        campos_ = std::move(campos);
    }

    // Runs after every change of the conditions: the form re-queries.
    std::function<void()> OnCambio;

  private:
    struct Condicion_ {
        rtl::String campo;
        rtl::String valor;
        rtl::String sql;
        rtl::String titulo;
        rtl::String parametro;  // the bound value's name, when there is one
        rtl::String patron;
    };
    rtl::String Literal(const db::TField& campo, rtl::StringView valor) const;
    const rtl::String* ExpresionDe(rtl::StringView campo) const;

    Condicion_ Preparar(rtl::StringView campo, rtl::StringView valor) const;

    db::TDataSet* dataset_ = nullptr;
    std::vector<Condicion_> condiciones_;
    std::vector<std::pair<rtl::String, rtl::String>> campos_;       // field, title
    std::vector<std::pair<rtl::String, rtl::String>> expresiones_;  // field, SQL
};
