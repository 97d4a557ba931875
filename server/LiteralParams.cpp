/*
 * Splits a statement into tokens, then checks them from left to right against the accepted shapes,
 * binding the values on the way. Passing a value copies the SQL before it and writes a placeholder
 * in its place, so checking and rewriting are one pass. A mismatch at any point drops the
 * half-built result, and the caller gets nothing. Tokens are offsets into the caller's text, which
 * must stay alive during the call.
 */
#include "server/LiteralParams.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace server {
namespace {

enum class Kind : uint8_t { Word, Number, String, Symbol };

// Offsets rather than text, so that the SQL between two literals can be copied with its spacing
// and letter case unchanged.
struct Token {
    Kind kind;
    size_t begin;
    size_t end;  // one past the token
};

// ASCII only: an accented letter matches no branch of Tokenize, and the statement is left as it
// is.
bool IsWordStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Words, numbers, strings and one-character symbols; false for anything
// this binder leaves alone (comments, quoted names, parameters, E'' and
// dollar quotes, several statements).
bool Tokenize(rtl::StringView s, std::vector<Token>& out) {
    // A branch that accepts its token leaves i one past it. Tokens pushed before a refusal stay in
    // `out`, so the list means something only after true.
    size_t i = 0;
    while (i < s.size()) {
        const char16_t c = s[i];
        if (IsSpace(c)) {
            ++i;
        } else if (IsWordStart(c)) {
            const size_t b = i;
            while (i < s.size() && (IsWordStart(s[i]) || IsDigit(s[i]))) {
                ++i;
            }
            if (i < s.size() && s[i] == u'\'') {
                return false;  // E'...' and the like
            }
            out.push_back({Kind::Word, b, i});
        } else if (IsDigit(c) || (c == u'.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            // ".5" starts a number because a digit follows the dot. The dot of "T.A" has none and
            // ends in the refusal below, so qualified names are not handled.
            const size_t b = i;
            while (i < s.size() && (IsDigit(s[i]) || s[i] == u'.')) {
                ++i;
            }
            if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
                ++i;
                if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
                    ++i;
                }
                while (i < s.size() && IsDigit(s[i])) {
                    ++i;
                }
            }
            // "12abc" and "1e5.2" are refused whole instead of being split into two tokens.
            if (i < s.size() && (IsWordStart(s[i]) || s[i] == u'.')) {
                return false;
            }
            out.push_back({Kind::Number, b, i});
        } else if (c == u'\'') {
            // Steps over the opening quote; the token ends at a quote that is not followed by
            // another. 'O''Brien' is thus one token of 10 characters, quotes included.
            const size_t b = i++;
            for (;;) {
                // The text ended inside the string.
                if (i >= s.size()) {
                    return false;
                }
                if (s[i] == u'\'') {
                    if (i + 1 < s.size() && s[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({Kind::String, b, i});
        } else if (c == u'=' || c == u',' || c == u'(' || c == u')' || c == u'*' || c == u'-' ||
                   c == u'+') {
            if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
                return false;  // a comment
            }
            // Braced initializers are evaluated left to right, so begin gets i before the
            // increment and end gets it after.
            out.push_back({Kind::Symbol, i, ++i});
        } else {
            return false;  // quoted names, parameters, comments, ';' ...
        }
    }
    return true;
}

// A parser for one use: Run moves the result out. Keyword, Symbol and Name advance at_ only on a
// match, so Run can try one keyword after another from the same place.
class Binder {
  public:
    Binder(rtl::StringView sql, Dialect dialect) : sql_(sql), dialect_(dialect) {}

    std::optional<BoundLiterals> Run() {
        if (!Tokenize(sql_, tokens_) || tokens_.empty()) {
            return std::nullopt;
        }
        bool ok = false;
        if (Keyword(u"UPDATE")) {
            ok = Name() && Keyword(u"SET") && Assignments() && Keyword(u"WHERE") && Conditions();
        } else if (Keyword(u"DELETE")) {
            ok = Keyword(u"FROM") && Name() && Keyword(u"WHERE") && Conditions();
        } else if (Keyword(u"SELECT")) {
            ok = SelectList() && Name() && Keyword(u"WHERE") && Conditions();
        }
        // Tokens left over mean something follows the last condition, such as ORDER BY or OR, and
        // the statement is refused.
        if (!ok || at_ != tokens_.size() || out_.params.empty()) {
            return std::nullopt;
        }
        // What follows the last literal; with all tokens used up, this can be no more than white
        // space.
        out_.text.append(sql_.substr(copied_));
        return std::move(out_);
    }

  private:
    bool Is(const Token& t, rtl::StringView word) const {
        return t.kind == Kind::Word && t.end - t.begin == word.size() &&
               rtl::SameText(sql_.substr(t.begin, word.size()), word);
    }
    bool Keyword(rtl::StringView word) {
        if (at_ < tokens_.size() && Is(tokens_[at_], word)) {
            ++at_;
            return true;
        }
        return false;
    }
    bool Symbol(char16_t c) {
        if (at_ < tokens_.size() && tokens_[at_].kind == Kind::Symbol &&
            sql_[tokens_[at_].begin] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // WHERE, AND and SET are not taken as names, so in "DELETE FROM WHERE A = 1" the missing table
    // name is noticed instead of WHERE being swallowed.
    bool Name() {
        if (at_ < tokens_.size() && tokens_[at_].kind == Kind::Word &&
            !Is(tokens_[at_], u"WHERE") && !Is(tokens_[at_], u"AND") && !Is(tokens_[at_], u"SET")) {
            ++at_;
            return true;
        }
        return false;
    }
    // Up to FROM, with no value of its own to bind.
    bool SelectList() {
        // A FROM inside parentheses, as in EXTRACT(YEAR FROM D), does not end the list; depth
        // tells them apart. A string refuses the statement, while a number passes and stays in the
        // text.
        int depth = 0;
        for (; at_ < tokens_.size(); ++at_) {
            const Token& t = tokens_[at_];
            if (t.kind == Kind::String) {
                return false;
            }
            if (t.kind == Kind::Symbol && sql_[t.begin] == u'(') {
                ++depth;
            } else if (t.kind == Kind::Symbol && sql_[t.begin] == u')') {
                --depth;
            } else if (depth == 0 && Is(t, u"FROM")) {
                ++at_;
                return true;
            }
        }
        return false;
    }
    bool Assignments() {
        do {
            if (!Name() || !Symbol(u'=') || !Value()) {
                return false;
            }
        } while (Symbol(u','));
        return true;
    }
    // Stops at the first thing that is not AND without judging it. For "A = 1 OR B = 2" it returns
    // true after the 1, and Run refuses because of the tokens left.
    bool Conditions() {
        do {
            if (!Name() || !Symbol(u'=') || !Value()) {
                return false;
            }
        } while (Keyword(u"AND"));
        return true;
    }
    bool Value() {
        if (at_ >= tokens_.size()) {
            return false;
        }
        // Taken before the optional minus, so that the placeholder replaces the sign together with
        // the digits.
        const size_t begin = tokens_[at_].begin;
        const bool minus = Symbol(u'-');
        if (at_ >= tokens_.size()) {
            return false;
        }
        const Token& t = tokens_[at_];
        if (t.kind == Kind::String && !minus) {
            rtl::String value;
            // Runs between the outer quotes. Tokenize has made sure that inner quotes come in
            // pairs, so skipping one after each copied quote turns 'O''B' into O'B.
            for (size_t i = t.begin + 1; i + 1 < t.end; ++i) {
                value += sql_[i];
                if (sql_[i] == u'\'') {
                    ++i;  // the quote's double
                }
            }
            Add(begin, t.end, db::FieldType::String, rtl::Variant(std::move(value)));
        } else if (t.kind == Kind::Number) {
            const std::string text =
                (minus ? "-" : "") + rtl::ToUtf8(sql_.substr(t.begin, t.end - t.begin));
            if (!AddNumber(begin, t.end, text)) {
                return false;
            }
        } else {
            // Neither a string nor a number: "A = NULL" and "A = B" end here, and so does a minus
            // before a string.
            return false;
        }
        ++at_;
        return true;
    }
    // Outside PostgreSQL the integer reading is tried first, and both readings must use the whole
    // text. "12" becomes the integer 12; for "12.0" the integer stops at the dot, so it becomes a
    // double. 9223372036854775808 does not fit in int64_t and becomes a double too.
    bool AddNumber(size_t begin, size_t end, const std::string& text) {
        if (dialect_ == Dialect::PostgreSQL) {
            Add(begin, end, db::FieldType::String, rtl::Variant(rtl::FromUtf8(text)));
            return true;
        }
        const char* first = text.data();
        const char* last = first + text.size();
        int64_t i = 0;
        if (const auto r = std::from_chars(first, last, i); r.ec == std::errc() && r.ptr == last) {
            Add(begin, end, db::FieldType::LargeInt, rtl::Variant(i));
            return true;
        }
        double d = 0;
        if (const auto r = std::from_chars(first, last, d); r.ec == std::errc() && r.ptr == last) {
            Add(begin, end, db::FieldType::Float, rtl::Variant(d));
            return true;
        }
        // For instance "1.2.3", or 1e999, which is out of a double's range.
        return false;
    }
    // Must be called in the order of the text, since it copies from copied_ up to begin. In
    // "DELETE FROM T WHERE A = 7 AND B = 'x'" the 7 spans 24 to 25: characters 0 to 23 are copied,
    // ":L1" is added and copied_ becomes 25. The next call copies " AND B = " and adds ":L2".
    void Add(size_t begin, size_t end, db::FieldType type, rtl::Variant value) {
        const rtl::String name = u"L" + rtl::IntToStr(static_cast<int>(out_.params.size()) + 1);
        out_.text.append(sql_.substr(copied_, begin - copied_));
        out_.text += u":" + name;
        copied_ = end;
        out_.params.push_back({name, type, std::move(value)});
    }

    rtl::StringView sql_;
    Dialect dialect_;
    std::vector<Token> tokens_;
    // The next token to match.
    size_t at_ = 0;
    // The SQL before this offset is already in out_.text, as it was or as a placeholder.
    size_t copied_ = 0;
    BoundLiterals out_;
};

}  // namespace

std::optional<BoundLiterals> BindLiterals(rtl::StringView sql, Dialect dialect) {
    return Binder(sql, dialect).Run();
}

}  // namespace server
