/*
 * Builds the design of a report in memory: bands that own their objects, and text templates split
 * into parts. ParseTextTemplate cuts a text at its square brackets, and Reference decides whether
 * a bracket names a system value, a data set field or a variable. The Add functions of a band
 * create an object, append it to the band's list and return a reference, so the caller can go on
 * setting it up.
 */
#include "platform/reportengine/Design.h"

#include <array>

#include "platform/reportengine/Errors.h"
#include "platform/rtl/SysUtils.h"

namespace report {

EReportError::~EReportError() = default;
ReportObject::~ReportObject() = default;

// Matching ignores case and needs the whole name: "arial" gives "Liberation Sans", while a family
// not in the table comes back unchanged.
rtl::String MapFontFamily(rtl::StringView family) {
    struct Alias {
        std::u16string_view design;
        std::u16string_view installed;
    };
    static constexpr std::array<Alias, 4> kAliases{{
        {u"Arial", u"Liberation Sans"},
        {u"MS Sans Serif", u"Liberation Sans"},
        {u"Times New Roman", u"Liberation Serif"},
        {u"Courier New", u"Liberation Mono"},
    }};
    for (const Alias& alias : kAliases) {
        if (rtl::SameText(family, alias.design)) {
            return rtl::String(alias.installed);
        }
    }
    return rtl::String(family);
}

// What the text member means depends on the kind: the literal itself, a field name or a variable
// name. System parts leave it at its default.
TextPart TextPart::Literal(rtl::StringView text) {
    TextPart p;
    p.kind = Kind::Literal;
    p.text = rtl::String(text);
    return p;
}

TextPart TextPart::Field(rtl::StringView dataSet, rtl::StringView field, NumberFormat format) {
    TextPart p;
    p.kind = Kind::Field;
    p.dataSet = rtl::String(dataSet);
    p.text = rtl::String(field);
    p.format = std::move(format);
    return p;
}

TextPart TextPart::Variable(rtl::StringView name, NumberFormat format) {
    TextPart p;
    p.kind = Kind::Variable;
    p.text = rtl::String(name);
    p.format = std::move(format);
    return p;
}

TextPart TextPart::System(SystemValue value) {
    TextPart p;
    p.kind = Kind::System;
    p.system = value;
    return p;
}

namespace {

// Writes value only on a match, so the caller must not read it after false. The "#" is part of the
// compared name, which is why both spellings are listed.
bool SystemValueNamed(rtl::StringView name, SystemValue& value) {
    struct Named {
        std::u16string_view name;
        SystemValue value;
    };
    static constexpr std::array<Named, 11> kNames{{
        {u"Page#", SystemValue::PageNumber},
        {u"Page", SystemValue::PageNumber},
        {u"TotalPages#", SystemValue::TotalPages},
        {u"TotalPages", SystemValue::TotalPages},
        {u"Date", SystemValue::Date},
        {u"Time", SystemValue::Time},
        {u"Line#", SystemValue::DetailCount},
        {u"Line", SystemValue::DetailCount},
        {u"DetailCount", SystemValue::DetailCount},
        {u"DetailTotal", SystemValue::DetailTotal},
        {u"ReportTitle", SystemValue::ReportTitle},
    }};
    for (const Named& n : kNames) {
        if (rtl::SameText(name, n.name)) {
            value = n.value;
            return true;
        }
    }
    return false;
}

rtl::String Unquoted(rtl::StringView s) {
    rtl::String t = rtl::Trim(s);
    // The length test keeps a lone quote from counting as both ends, which would make size - 2
    // wrap around. Blanks inside the quotes are kept.
    if (t.size() >= 2 && t.front() == u'"' && t.back() == u'"') {
        return t.substr(1, t.size() - 2);
    }
    return t;
}

TextPart Reference(rtl::StringView inside) {
    const rtl::String name = rtl::Trim(inside);
    SystemValue system;
    // System names are tried first, so a variable called "Date" or "Page" cannot be reached from a
    // template.
    if (SystemValueNamed(name, system)) {
        return TextPart::System(system);
    }
    // Splits at the first dot, so [Staff."Birth.Date"] gives data set Staff and field Birth.Date.
    // Quotes are removed on the field side only.
    const size_t dot = name.find(u'.');
    if (dot != rtl::String::npos) {
        return TextPart::Field(rtl::Trim(rtl::StringView(name).substr(0, dot)),
                               Unquoted(rtl::StringView(name).substr(dot + 1)));
    }
    return TextPart::Variable(name);
}

}  // namespace

// "Page [Page#] of [TotalPages#]" gives four parts: the literal "Page ", the page number, the
// literal " of " and the page total. An empty text gives no parts.
std::vector<TextPart> ParseTextTemplate(rtl::StringView text) {
    std::vector<TextPart> parts;
    rtl::String literal;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find(u'[', i);
        const size_t close = open == rtl::StringView::npos ? open : text.find(u']', open + 1);
        // Without a complete pair of brackets the rest is plain text, so "Total [x" stays as
        // written. Brackets do not nest: "[a[b]" refers to the name "a[b".
        if (open == rtl::StringView::npos || close == rtl::StringView::npos) {
            literal.append(text.substr(i));
            break;
        }
        literal.append(text.substr(i, open - i));
        // Adjacent references such as "[a][b]" get no empty literal between them.
        if (!literal.empty()) {
            parts.push_back(TextPart::Literal(literal));
            literal.clear();
        }
        parts.push_back(Reference(text.substr(open + 1, close - open - 1)));
        i = close + 1;
    }
    if (!literal.empty()) {
        parts.push_back(TextPart::Literal(literal));
    }
    return parts;
}

TextObject& TextObject::SetText(rtl::StringView templateText) {
    // Replaces the earlier parts rather than adding to them.
    parts = ParseTextTemplate(templateText);
    return *this;
}

Band::Band(BandKind kind, rtl::StringView name, double heightMm)
    : kind(kind), name(name), height(heightMm) {}

namespace {

template <class T>
T& AddObject(std::vector<std::unique_ptr<ReportObject>>& objects, rtl::StringView name,
             RectMm frame) {
    auto object = std::make_unique<T>();
    object->name = rtl::String(name);
    object->frame = frame;
    // Taken before the move empties the pointer. The object itself stays where it is on the heap,
    // so the reference outlives the move and later growth of the list.
    T& ref = *object;
    objects.push_back(std::move(object));
    return ref;
}

}  // namespace

TextObject& Band::AddText(rtl::StringView name, RectMm frame, rtl::StringView templateText) {
    TextObject& text = AddObject<TextObject>(objects_, name, frame);
    text.SetText(templateText);
    return text;
}

LineObject& Band::AddLine(rtl::StringView name, RectMm frame, double thicknessMm, Color color) {
    LineObject& line = AddObject<LineObject>(objects_, name, frame);
    line.thicknessMm = thicknessMm;
    line.color = color;
    return line;
}

ShapeObject& Band::AddShape(rtl::StringView name, RectMm frame) {
    return AddObject<ShapeObject>(objects_, name, frame);
}

PictureObject& Band::AddPicture(rtl::StringView name, RectMm frame) {
    return AddObject<PictureObject>(objects_, name, frame);
}

ChartObject& Band::AddChart(rtl::StringView name, RectMm frame) {
    return AddObject<ChartObject>(objects_, name, frame);
}

// Adding does not check for duplicate names; the first object added with a matching name is
// returned, whatever its letter case. The band keeps ownership.
ReportObject* Band::FindObject(rtl::StringView name) const {
    for (const auto& object : objects_) {
        if (rtl::SameText(object->name, name)) {
            return object.get();
        }
    }
    return nullptr;
}

}  // namespace report
