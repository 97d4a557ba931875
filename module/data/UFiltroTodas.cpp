#include "module/data/UFiltroTodas.h"

#include "framework/VClientDataSet.h"
#include "platform/rtl/Exceptions.h"

TRegistroConsultas* gSlConsultas = nullptr;

namespace {

// 0-based position of the first of two spellings, npos when neither is there.
size_t FindEither(rtl::StringView text, rtl::StringView first, rtl::StringView second) {
    const size_t at = text.find(first);
    return at != rtl::StringView::npos ? at : text.find(second);
}

// `cutBeforeColumn` is how many characters in front of the column's search
// text go with the condition as well (the alias letter before the dot).
rtl::String QuitarFiltro(rtl::StringView s, rtl::StringView column, rtl::StringView columnLower,
                         size_t cutBeforeColumn) {
    const size_t where = FindEither(s, u"WHERE", u"where");
    const rtl::StringView head =
        where == rtl::StringView::npos ? rtl::StringView() : s.substr(0, where);
    const rtl::StringView tail = where == rtl::StringView::npos ? s : s.substr(where);

    const size_t col = FindEither(tail, column, columnLower);
    if (col == rtl::StringView::npos) {
        return rtl::String(s);
    }
    const size_t conj = FindEither(tail, u"AND", u"and");
    if (conj != rtl::StringView::npos) {
        rtl::String result(head);
        result += tail.substr(0, col >= cutBeforeColumn ? col - cutBeforeColumn : 0);
        result += tail.substr(conj + 3);
        return result;
    }
    if (tail.find(u"OR") == rtl::StringView::npos && tail.find(u"or") == rtl::StringView::npos) {
        return rtl::String(head);
    }
    // A condition joined only by OR (or followed by ORDER BY) cannot be cut
    // by text; keep the company condition rather than send a broken query.
    return rtl::String(s);
}

const rtl::String& RegisteredText(const VClientDataSet* ds) {
    if (gSlConsultas != nullptr) {
        for (const auto& [registered, text] : *gSlConsultas) {
            if (registered == ds) {
                return text;
            }
        }
    }
    throw rtl::EListError(u"Consulta no registrada en el filtro de empresa: " + ds->Name());
}

}  // namespace

rtl::String QuitarFiltroEmpresa(rtl::StringView texto) {
    // " COD_EMPR": its leading blank goes with the condition.
    return QuitarFiltro(texto, u" COD_EMPR", u" cod_empr", 0);
}

rtl::String QuitarFiltroEmpresaAlias(rtl::StringView texto) {
    // ".COD_EMPR": the alias letter and its dot go, the blank before stays.
    return QuitarFiltro(texto, u".COD_EMPR", u".cod_empr", 1);
}

void RegistrarConsultas(std::initializer_list<VClientDataSet*> datasets) {
    if (gSlConsultas == nullptr) {
        gSlConsultas = new TRegistroConsultas();
    }
    gSlConsultas->clear();
    for (VClientDataSet* ds : datasets) {
        gSlConsultas->emplace_back(ds, ds->CommandText());
    }
}

rtl::String TextoParaEmpresa(const VClientDataSet& ds, int16_t empresa) {
    const rtl::String& registered = RegisteredText(&ds);
    if (empresa != 0) {
        return registered;
    }
    return registered.find(u'.') != rtl::String::npos ? QuitarFiltroEmpresaAlias(registered)
                                                      : QuitarFiltroEmpresa(registered);
}

void ReabrirConsultas(std::initializer_list<VClientDataSet*> datasets, int16_t empresa) {
    for (VClientDataSet* ds : datasets) {
        RegisteredText(ds);  // every dataset here must be registered
        // The common path: open and ready, nothing more to do.
        if (empresa == 0 ? ds->Active() : ds->Active() && !ds->Params()[0].IsNull()) {
            continue;
        }
        const rtl::String texto = TextoParaEmpresa(*ds, empresa);
        ds->SetCommandText(u"");
        ds->SetCommandText(texto);
        if (empresa != 0) {
            ds->Params()[0].SetAsSmallInt(empresa);
        }
        ds->Open();
    }
}

void LiberarConsultas() {
    delete gSlConsultas;
    gSlConsultas = nullptr;
}
