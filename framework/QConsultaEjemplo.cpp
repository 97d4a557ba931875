/*
 * Turns the text typed for each column into one SQL condition per field and joins them for the
 * master query. SetValor and Ejecutar both end in Aplicar, which has Preparar build every
 * condition before it touches the stored list, then calls OnCambio. Preparar takes one of two
 * routes: a field with a registered expression binds its pattern as a parameter, any other gets a
 * literal. The dataset and the expressions must therefore be set before values are applied.
 */
#include "framework/QConsultaEjemplo.h"

#include <algorithm>

#include "framework/Busqueda.h"
#include "framework/VClientDataSet.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Input.h"

namespace {

// dd/mm/yyyy (the way dates are shown) or ISO text.
bool ParseDate(rtl::StringView text, rtl::DateTime& out) {
    const std::string s = rtl::ToUtf8(rtl::Trim(text));
    int d = 0, m = 0, y = 0;
    char tail = 0;
    // The final %c catches leftovers: "5/3/2024" reads three items and is 5 March, while
    // "5/3/2024x" reads four and goes on to the ISO attempt.
    if (std::sscanf(s.c_str(), "%d/%d/%d%c", &d, &m, &y, &tail) == 3) {
        try {
            out = rtl::DateTime::FromParts(y, m, d);
            return true;
        } catch (const rtl::Exception&) {
            return false;
        }
    }
    return rtl::DateTime::FromIso(s, out);
}

}  // namespace

TQSDBQbe::TQSDBQbe(vcl::TComponent* owner) : vcl::TComponent(owner) {}

rtl::String TQSDBQbe::Literal(const db::TField& campo, rtl::StringView valor) const {
    const rtl::String v = rtl::Trim(valor);
    switch (campo.DataType()) {
        case db::FieldType::SmallInt:
        case db::FieldType::Integer:
        case db::FieldType::LargeInt:
            // Converting to a number and back puts the number in the SQL, not the typed text: "
            // 007 " gives "= 7".
            return u"= " + rtl::IntToStr(rtl::StrToInt64(v));
        case db::FieldType::Float:
            return u"= " + rtl::FloatToStrRoundTrip(rtl::StrToDouble(v));
        case db::FieldType::DateTime: {
            rtl::DateTime fecha;
            if (!ParseDate(v, fecha)) {
                throw rtl::EConvertError(rtl::QuotedValue(v) + u" no es una fecha válida");
            }
            // Nineteen characters hold date and time to the second; a fraction is cut off.
            return u"= " + db::SqlStringLiteral(rtl::FromUtf8(fecha.ToIso().substr(0, 19)));
        }
        default:
            if (!v.empty() && v.back() == u'*') {
                // Starts with: the user's own % and _ are matched literally.
                return u"LIKE " +
                       db::SqlStringLiteral(
                           busqueda::PatronComienza(rtl::StringView(v).substr(0, v.size() - 1))) +
                       busqueda::ClausulaEscape();
            }
            return u"= " + db::SqlStringLiteral(valor);
    }
}

// Nothing is stored here, so an error leaves the conditions as they were. The field is checked
// before the value, so even blank text needs a field that can be queried.
TQSDBQbe::Condicion_ TQSDBQbe::Preparar(rtl::StringView campo, rtl::StringView valor) const {
    if (dataset_ == nullptr) {
        throw rtl::EDatabaseError(u"La consulta por ejemplo no tiene conjunto de datos");
    }
    db::TField* field = dataset_->FieldByName(campo);
    const rtl::String* expresion = ExpresionDe(field->FieldName());
    if (!field->IsDataField() && expresion == nullptr) {
        throw rtl::EDatabaseError(u"El campo " + field->FieldName() +
                                  u" no se puede consultar: es calculado");
    }
    // A NUL would end the SQL text early: the condition is refused whole.
    if (valor.find(u'\0') != rtl::StringView::npos) {
        throw rtl::EConvertError(
            u"El valor escrito tiene un carácter nulo y no se puede consultar; la consulta sigue "
            u"como estaba");
    }
    // A name with empty sql is the sign by which Aplicar removes the field's condition.
    if (rtl::Trim(valor).empty()) {
        return {field->FieldName(), {}, {}, {}, {}, {}};
    }
    rtl::String titulo = field->DisplayLabel();
    for (const auto& [c, t] : campos_) {
        if (rtl::SameText(c, field->FieldName())) {
            titulo = t;
        }
    }
    if (expresion != nullptr) {
        // One condition is kept per field, so these names do not clash: field NOMBRES binds
        // QBE_NOMBRES.
        const rtl::String parametro = u"QBE_" + field->FieldName();
        rtl::String texto = rtl::Trim(valor);
        // Blank input has already returned, so texto has a last character to look at.
        if (texto.back() == u'*') {
            texto.pop_back();  // anywhere in the text already
        }
        return {field->FieldName(),
                rtl::String(valor),
                busqueda::Coincide(*expresion, parametro),
                titulo + u" contiene " + texto,
                parametro,
                busqueda::PatronContiene(texto)};
    }
    // Field names are the dataset's own, never the user's text.
    const rtl::String literal = Literal(*field, valor);
    const rtl::String v = rtl::Trim(valor);
    // Only the trailing-star branch of Literal gives text that begins with LIKE; the others begin
    // with "= ". So when this is true, v ends in the '*' that the title drops.
    const bool comienza = literal.starts_with(u"LIKE");
    return {field->FieldName(),
            rtl::String(valor),
            field->FieldName() + u" " + literal,
            titulo + (comienza ? u" empieza por " + v.substr(0, v.size() - 1) : u" = " + v),
            {},
            {}};
}

// Names match without regard to case. Conditions already stored keep the SQL built from the
// earlier expression until their value is applied again.
void TQSDBQbe::SetExpresion(rtl::StringView campo, rtl::StringView expresion) {
    for (auto& [c, e] : expresiones_) {
        if (rtl::SameText(c, campo)) {
            e = rtl::String(expresion);
            return;
        }
    }
    expresiones_.emplace_back(rtl::String(campo), rtl::String(expresion));
}

// The pointer goes into expresiones_, so a later SetExpresion can invalidate it; null means the
// field has no expression.
const rtl::String* TQSDBQbe::ExpresionDe(rtl::StringView campo) const {
    for (const auto& [c, e] : expresiones_) {
        if (rtl::SameText(c, campo)) {
            return &e;
        }
    }
    return nullptr;
}

void TQSDBQbe::SetValor(rtl::StringView campo, rtl::StringView valor) {
    Aplicar({{rtl::String(campo), rtl::String(valor)}});
}

void TQSDBQbe::Aplicar(const std::vector<std::pair<rtl::String, rtl::String>>& valores) {
    std::vector<Condicion_> nuevas;
    for (const auto& [campo, valor] : valores) {
        try {
            nuevas.push_back(Preparar(campo, valor));
        } catch (const rtl::EConvertError& e) {
            // Puts the field's name in front, since with several values the message alone may not
            // tell which one failed.
            throw rtl::EConvertError(campo + u": " + rtl::String(e.Message()));
        }
    }
    for (Condicion_& c : nuevas) {
        // Searches the list as it now stands for each entry, so a field named twice ends with its
        // last value, not with two conditions.
        auto it = std::find_if(condiciones_.begin(), condiciones_.end(), [&](const Condicion_& o) {
            return rtl::SameText(o.campo, c.campo);
        });
        if (c.sql.empty()) {
            if (it != condiciones_.end()) {
                condiciones_.erase(it);
            }
        } else if (it != condiciones_.end()) {
            *it = std::move(c);
        } else {
            // New fields go last while a replaced one keeps its place, which fixes the order of
            // the SQL and of the description.
            condiciones_.push_back(std::move(c));
        }
    }
    // Called once the list is complete, so the handler can read Condicion(); it is called even if
    // the values changed nothing.
    if (OnCambio) {
        OnCambio();
    }
}

TQSDBQbe::Dialogo& TQSDBQbe::DialogoConsulta() {
    static Dialogo dialogo;
    return dialogo;
}

// A missing dataset also gives false; a value that does not fit its column raises from Aplicar
// instead.
bool TQSDBQbe::Ejecutar() {
    if (!DialogoConsulta() || dataset_ == nullptr) {
        return false;
    }
    std::vector<Campo> campos;
    // Leaves out calculated fields without an expression, which Preparar would refuse.
    auto agregar = [&](const db::TField& field, rtl::StringView titulo) {
        const bool calculado = ExpresionDe(field.FieldName()) != nullptr;
        if (field.IsDataField() || calculado) {
            campos.push_back(
                {field.FieldName(), rtl::String(titulo), Valor(field.FieldName()), calculado});
        }
    };
    if (campos_.empty()) {
        for (int i = 0; i < dataset_->FieldCount(); ++i) {
            agregar(*dataset_->Field(i), dataset_->Field(i)->DisplayLabel());
        }
    } else {
        for (const auto& [campo, titulo] : campos_) {
            if (const db::TField* field = dataset_->FindField(campo)) {
                agregar(*field, titulo);
            }
        }
    }
    vcl::WaitingForUser();
    if (!DialogoConsulta()(campos)) {
        return false;
    }
    std::vector<std::pair<rtl::String, rtl::String>> valores;
    // Emptied fields are passed on too: that is how the dialog removes their conditions.
    for (const Campo& c : campos) {
        valores.emplace_back(c.campo, c.valor);
    }
    Aplicar(valores);
    return true;
}

// Gives back the text as typed, star included, so the dialog can offer it again for editing.
rtl::String TQSDBQbe::Valor(rtl::StringView campo) const {
    for (const Condicion_& c : condiciones_) {
        if (rtl::SameText(c.campo, campo)) {
            return c.valor;
        }
    }
    return {};
}

void TQSDBQbe::Limpiar() {
    condiciones_.clear();
    if (OnCambio) {
        OnCambio();
    }
}

TCondicionMaestro TQSDBQbe::Condicion() const {
    TCondicionMaestro out;
    for (const Condicion_& c : condiciones_) {
        if (!out.sql.empty()) {
            out.sql += u" AND ";
        }
        out.sql += c.sql;
        if (!c.parametro.empty()) {
            out.parametros.emplace_back(c.parametro, c.patron);
        }
    }
    return out;
}

rtl::String TQSDBQbe::Descripcion() const {
    rtl::String out;
    for (const Condicion_& c : condiciones_) {
        out += (out.empty() ? u"" : u"; ") + c.titulo;
    }
    return out;
}
