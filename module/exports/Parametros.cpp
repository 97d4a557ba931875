// The host's extra-parameter string split into items; a file of its own so
// that the fuzz targets build it without the module's forms.
#include "framework/Ugnnorma.h"
#include "module/exports/DLLUFORM.h"
#include "platform/rtl/SysUtils.h"

void SepararParametros(rtl::String& parametros) {
    auto* list = new rtl::StringList();
    delete gSlParams;
    gSlParams = list;

    rtl::String& text = parametros;
    while (!rtl::Trim(text).empty()) {
        rtl::String item;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c != u' ' && c != u'"') {
                item += c;
            }
            if (c == u' ' || rtl::Trim(item) == rtl::Trim(text)) {
                // A plain item ends; `item` is a prefix of the text here.
                list->Add(rtl::Trim(item));
                text.erase(0, item.size());
                text = rtl::Trim(text);
                break;
            }
            if (c == u'"') {
                // A quoted item: everything up to the closing quote.
                text.erase(0, 1);
                const size_t close = text.find(u'"');
                if (close == rtl::String::npos) {
                    item.clear();
                } else {
                    item = text.substr(0, close);
                    text.erase(0, close + 1);
                }
                list->Add(rtl::Trim(item));
                text = rtl::Trim(text);
                break;
            }
        }
    }

    // Backwards, so the first AND item in order of appearance is the one kept.
    for (int i = list->Count() - 1; i >= 0; --i) {
        if (rtl::UpperCase((*list)[i]).starts_with(u"AND")) {
            parametros = (*list)[i];
            list->Delete(i);
        }
    }
}
