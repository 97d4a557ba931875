// Small helpers shared by the server test files.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/db/AppServer.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace testsupport {

using db::FieldType;
using rtl::String;
using rtl::Variant;

// A dataset's command text: lines joined by CR LF, with one after the last.
inline String Lines(std::initializer_list<const char*> lines) {
    String text;
    for (const char* l : lines) {
        text += rtl::FromUtf8(l);
        text += u"\r\n";
    }
    return text;
}

inline db::ParamValue P(const char* name, FieldType type, Variant value) {
    return db::ParamValue{rtl::FromUtf8(name), type, std::move(value)};
}

// Index of a column by name, ignoring case (PostgreSQL folds to lower case).
inline size_t Col(const db::DataPacket& packet, const char* name) {
    for (size_t i = 0; i < packet.columns.size(); ++i) {
        if (rtl::SameText(packet.columns[i].name, rtl::FromUtf8(name))) {
            return i;
        }
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

inline Variant Cell(const db::DataPacket& packet, size_t row, const char* name) {
    return packet.rows.at(row).at(Col(packet, name));
}

// Fixed-width text may come back blank-padded (PostgreSQL CHAR(n)).
inline std::string Trimmed(const Variant& v) {
    return rtl::ToUtf8(rtl::TrimRight(v.AsString()));
}

inline std::string Utf8(const String& s) {
    return rtl::ToUtf8(s);
}

}  // namespace testsupport
