// The company-filter rewrite: any query text is cut without a crash, and a
// text without the company column comes back unchanged.
#include "module/data/UFiltroTodas.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const rtl::String text = fuzz::Text(data, size);
    const rtl::String plain = QuitarFiltroEmpresa(text);
    const rtl::String alias = QuitarFiltroEmpresaAlias(text);
    auto has = [&](const char16_t* part) { return text.find(part) != rtl::String::npos; };
    if (!has(u" COD_EMPR") && !has(u" cod_empr") && plain != text) {
        fuzz::Broken("a text without the company column changed");
    }
    if (!has(u".COD_EMPR") && !has(u".cod_empr") && alias != text) {
        fuzz::Broken("a text without the qualified company column changed");
    }
    // Each part of the result is a piece of the text: it never grows past
    // twice its length.
    if (plain.size() > 2 * text.size() || alias.size() > 2 * text.size()) {
        fuzz::Broken("the rewrite grew the text");
    }
    return 0;
}
