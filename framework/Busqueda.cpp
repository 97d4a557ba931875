/*
 * Builds the SQL text of searches that ignore case and accents. Plegada wraps an expression in
 * translate() with two parallel tables; Coincide folds both the stored text and the bound pattern
 * with it, and the pattern functions escape what was typed before adding their own wildcards.
 */
#include "framework/Busqueda.h"

#include "platform/db/SqlText.h"

namespace busqueda {

namespace {

// Character k of kDesde folds to character k of kHacia.
constexpr char16_t kDesde[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZÀÁÂÃÄÅÆÇÈÉÊËÌÍ"
    u"ÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞàáâãäåçèéêëìíîïñòóôõöùúû"
    u"üýÿĀāĂăĄąĆćĈĉĊċČčĎďĐĒēĔĕĖėĘęĚěĜĝĞğĠġĢģĤĥ"
    u"ĦĨĩĪīĬĭĮįİĲĴĵĶķĹĺĻļĽľĿŁŃńŅņŇňŊŌōŎŏŐőŒŔŕŖ"
    u"ŗŘřŚśŜŝŞşŠšŢţŤťŦŨũŪūŬŭŮůŰűŲųŴŵŶŷŸŹźŻżŽž";
constexpr char16_t kHacia[] =
    u"abcdefghijklmnopqrstuvwxyzaaaaaaæceeeeii"
    u"iiðnoooooøuuuuyþaaaaaaceeeeiiiinooooouuu"
    u"uyyaaaaaaccccccccddđeeeeeeeeeegggggggghh"
    u"ħiiiiiiiiiĳjjkkllllllŀłnnnnnnŋooooooœrrr"
    u"rrrssssssssttttŧuuuuuuuuuuuuwwyyyzzzzzz";
static_assert(sizeof(kDesde) == sizeof(kHacia), "a folded character for each one");

// Never a backslash: its meaning in a literal depends on the server's settings.
constexpr char16_t kEscape = u'!';

rtl::String Escapado(rtl::StringView texto) {
    rtl::String out;
    for (char16_t c : texto) {
        // The escape character is itself escaped: "5%!" becomes "5!%!!".
        if (c == u'%' || c == u'_' || c == kEscape) {
            out += kEscape;
        }
        out += c;
    }
    return out;
}

}  // namespace

rtl::String Plegada(rtl::StringView expresion) {
    return u"translate(" + rtl::String(expresion) + u", " + db::SqlStringLiteral(kDesde) + u", " +
           db::SqlStringLiteral(kHacia) + u")";
}

rtl::String PatronComienza(rtl::StringView texto) {
    return Escapado(texto) + u"%";
}

rtl::String PatronContiene(rtl::StringView texto) {
    return u"%" + Escapado(texto) + u"%";
}

rtl::String ClausulaEscape() {
    return u" ESCAPE " + db::SqlStringLiteral(rtl::StringView(&kEscape, 1));
}

rtl::String Coincide(rtl::StringView expresion, rtl::StringView parametro) {
    // The wildcards and the escape character are not in kDesde, so folding the pattern leaves them
    // intact. The clause must name the same kEscape that Escapado writes.
    return Plegada(expresion) + u" LIKE " + Plegada(u":" + rtl::String(parametro)) +
           ClausulaEscape();
}

}  // namespace busqueda
