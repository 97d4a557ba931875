// The text object both module reports lay out most: Arial, black, wrapped.
#pragma once

#include "platform/reportengine/Report.h"

inline report::TextObject& TextoArial(report::Band& band, const char16_t* name,
                                      report::RectMm frame, const char16_t* text, double sizePt,
                                      uint8_t style = report::kRegular) {
    report::TextObject& t = band.AddText(name, frame, text);
    t.font.family = u"Arial";
    t.font.sizePt = sizePt;
    t.font.style = style;
    t.font.color = report::kBlack;
    t.wordWrap = true;
    return t;
}
