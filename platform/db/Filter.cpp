/*
 * Turns the text of a filter into a tree of nodes and decides for each row whether that tree is
 * true. Parser reads the text one token ahead and builds the nodes; Bind then writes a column
 * number into each field operand; Matches walks the tree against one row. The order matters: until
 * Bind has run, field operands have column -1 and read as null. Results are three-valued along the
 * way, and only the last step turns them into yes or no.
 */
#include "platform/db/Filter.h"

#include <optional>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace db {

namespace {

// Unknown stands apart from False so that a negation cannot turn a comparison with null into True.
enum class Truth : uint8_t { False, True, Unknown };

// Unknown stays Unknown: with a null in a, both "a = 1" and "not a = 1" leave the row out.
Truth Not(Truth t) {
    if (t == Truth::Unknown)
        return t;
    return t == Truth::True ? Truth::False : Truth::True;
}

enum class CompareOp : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

// Booleans count as numbers, so a true value equals the literal 1. Dates do not; Compare deals
// with them before it asks this.
bool IsNumber(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    return std::holds_alternative<int32_t>(raw) || std::holds_alternative<int64_t>(raw) ||
           std::holds_alternative<double>(raw) || std::holds_alternative<bool>(raw);
}

// Call it only after IsNumber: for any other content the final std::get throws.
long double NumberOf(const rtl::Variant& v) {
    const auto& raw = v.Raw();
    if (const auto* i = std::get_if<int32_t>(&raw))
        return *i;
    if (const auto* i = std::get_if<int64_t>(&raw))
        return static_cast<long double>(*i);
    if (const auto* b = std::get_if<bool>(&raw))
        return *b ? 1 : 0;
    return std::get<double>(raw);
}

const rtl::String* TextOf(const rtl::Variant& v) {
    return std::get_if<rtl::String>(&v.Raw());
}

// Uses a fixed decimal point, the same as number literals in ReadNumber, so a filter means the
// same under any regional settings. Text that is no number gives nothing instead of an exception,
// which makes the comparison Unknown for that row.
std::optional<long double> TextAsNumber(const rtl::String& text) {
    static const rtl::FormatSettings kPoint{u'.', u','};
    try {
        return rtl::StrToFloat(text, kPoint);
    } catch (const rtl::EConvertError&) {
        return std::nullopt;
    }
}

template <class T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// -1, 0, 1, or nothing when the two cannot be compared (null included).
std::optional<int> Compare(const rtl::Variant& a, const rtl::Variant& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return std::nullopt;
    const auto* da = std::get_if<rtl::DateTime>(&a.Raw());
    const auto* db = std::get_if<rtl::DateTime>(&b.Raw());
    // One date is enough to compare both sides as dates. The other side may be a number, taken as
    // the date's raw value, or ISO text, so a date field can be compared with '2024-03-01'. Text
    // in another form makes the result Unknown.
    if (da != nullptr || db != nullptr) {
        auto moment = [](const rtl::Variant& v) -> std::optional<double> {
            if (const auto* d = std::get_if<rtl::DateTime>(&v.Raw()))
                return d->value;
            if (IsNumber(v))
                return static_cast<double>(NumberOf(v));
            if (const auto* s = TextOf(v)) {
                rtl::DateTime d;
                if (rtl::DateTime::FromIso(rtl::ToUtf8(rtl::Trim(*s)), d))
                    return d.value;
            }
            return std::nullopt;
        };
        auto ma = moment(a);
        auto mb = moment(b);
        if (!ma || !mb)
            return std::nullopt;
        return Order(*ma, *mb);
    }
    const rtl::String* sa = TextOf(a);
    const rtl::String* sb = TextOf(b);
    // Two texts are compared as text even when both look like numbers: '10' comes before '9'.
    if (sa != nullptr && sb != nullptr)
        return Order(*sa, *sb);
    if (IsNumber(a) && IsNumber(b))
        return Order(NumberOf(a), NumberOf(b));
    // A number against text: the text must read as a number.
    if (IsNumber(a) && sb != nullptr) {
        // The number 5 against the text '5.0' gives 0, equal; against 'abc' it gives nothing.
        auto nb = TextAsNumber(*sb);
        if (!nb)
            return std::nullopt;
        return Order(NumberOf(a), *nb);
    }
    // The mirrored case keeps a on the left, because swapping the sides would reverse < and >.
    if (sa != nullptr && IsNumber(b)) {
        auto na = TextAsNumber(*sa);
        if (!na)
            return std::nullopt;
        return Order(*na, NumberOf(b));
    }
    // Reached by values that are neither date, text nor number, such as blobs.
    return std::nullopt;
}

// Translates the sign from Compare: an order of -1 satisfies <, <= and <>, an order of 0 satisfies
// =, <= and >=.
bool Holds(CompareOp op, int order) {
    switch (op) {
        case CompareOp::Eq:
            return order == 0;
        case CompareOp::Ne:
            return order != 0;
        case CompareOp::Lt:
            return order < 0;
        case CompareOp::Gt:
            return order > 0;
        case CompareOp::Le:
            return order <= 0;
        case CompareOp::Ge:
            return order >= 0;
    }
    return false;
}

}  // namespace

// Which members count depends on kind: Or and And use a and b, Not uses a alone, Compare uses op,
// left and right, and the two null tests use left alone.
struct FilterExpression::Node {
    enum class Kind : uint8_t { Or, And, Not, Compare, IsNull, IsNotNull };
    struct Operand {
        bool isField = false;
        rtl::String fieldName;
        // Set by Bind; -1 means not bound yet.
        int column = -1;
        rtl::Variant literal;
        // Returns a reference to the literal, to the row's own value or to a static null, so
        // nothing is copied per row. It must not outlive the row or the node. A column beyond the
        // end of the row reads as null.
        const rtl::Variant& ValueIn(const std::vector<rtl::Variant>& row) const {
            static const rtl::Variant kNull{rtl::Null{}};
            if (!isField)
                return literal;
            return column >= 0 && column < static_cast<int>(row.size()) ? row[column] : kNull;
        }
    };

    Kind kind;
    CompareOp op = CompareOp::Eq;
    Operand left, right;
    std::unique_ptr<Node> a, b;

    Truth Evaluate(const std::vector<rtl::Variant>& row) const {
        switch (kind) {
            // A True on the left settles it and the right side is skipped. An Unknown does not,
            // since Unknown or True is True.
            case Kind::Or: {
                Truth l = a->Evaluate(row);
                if (l == Truth::True)
                    return l;
                Truth r = b->Evaluate(row);
                if (r == Truth::True)
                    return r;
                return l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown : Truth::False;
            }
            // The counterpart of Or: False settles it, and Unknown and False is False, so the
            // right side is still needed after an Unknown.
            case Kind::And: {
                Truth l = a->Evaluate(row);
                if (l == Truth::False)
                    return l;
                Truth r = b->Evaluate(row);
                if (r == Truth::False)
                    return r;
                return l == Truth::Unknown || r == Truth::Unknown ? Truth::Unknown : Truth::True;
            }
            case Kind::Not:
                return db::Not(a->Evaluate(row));
            // The null tests give True or False, never Unknown.
            case Kind::IsNull:
                return left.ValueIn(row).IsEmpty() ? Truth::True : Truth::False;
            case Kind::IsNotNull:
                return left.ValueIn(row).IsEmpty() ? Truth::False : Truth::True;
            case Kind::Compare: {
                auto order = Compare(left.ValueIn(row), right.ValueIn(row));
                // This holds for every operator, <> included: "a <> 1" does not show rows where a
                // is null.
                if (!order)
                    return Truth::Unknown;
                return Holds(op, *order) ? Truth::True : Truth::False;
            }
        }
        return Truth::Unknown;
    }

    // Visits the whole tree; operands that are literals or unused have isField false and are
    // passed over. Calling it again overwrites the columns, so one parsed tree can follow a new
    // column layout.
    void Bind(const std::function<int(rtl::StringView)>& resolve) {
        if (a)
            a->Bind(resolve);
        if (b)
            b->Bind(resolve);
        if (left.isField)
            left.column = resolve(left.fieldName);
        if (right.isField)
            right.column = resolve(right.fieldName);
    }
};

namespace {

using Node = FilterExpression::Node;

enum class Tok : uint8_t {
    End,
    Ident,
    Number,
    Text,
    LParen,
    RParen,
    Minus,
    Op,
    And,
    Or,
    Not,
    Is,
    Null
};

struct Token {
    Tok kind = Tok::End;
    rtl::String text;  // identifier, text literal or operator
    long double number = 0;
    size_t pos = 0;  // 0-based offset in the expression
};

// Recursive descent with one token of look-ahead. Each Parse method starts with tok_ on its first
// token and leaves it on the first token it did not use. The weakest operator is parsed outermost:
// ParseOr calls ParseAnd, which calls ParseUnary.
class Parser {
  public:
    // Loads the first token, so a bad first character already raises here.
    explicit Parser(rtl::StringView text) : text_(text) { Advance(); }

    std::unique_ptr<Node> ParseAll() {
        auto root = ParseOr();
        // Without this check the rest would be dropped silently: "a = 1 b" stops at b and reports
        // position 7.
        if (tok_.kind != Tok::End)
            Error(u"texto inesperado");
        return root;
    }

  private:
    // The position is where the current token starts, counted from 1. For a text that is not
    // closed, that is its opening quote.
    [[noreturn]] void Error(rtl::StringView what) const {
        throw rtl::EDatabaseError(u"Expresión de filtro no válida " + rtl::QuotedValue(text_) +
                                  u": " + rtl::String(what) + u" en la posición " +
                                  rtl::IntToStr(static_cast<int64_t>(tok_.pos) + 1));
    }

    // Everything above ASCII counts as a letter, so names with accents or ñ need no brackets.
    static bool IsIdentStart(char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c > 127;
    }
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // Each branch must move at_ past the token or raise. At the end of the text the token stays
    // End however often this is called.
    void Advance() {
        while (at_ < text_.size() && text_[at_] <= u' ')
            ++at_;
        tok_ = Token{};
        tok_.pos = at_;
        if (at_ >= text_.size())
            return;
        const char16_t c = text_[at_];
        // The minus is always a token of its own; ParseOperand decides whether it may stand there.
        if (c == u'(' || c == u')' || c == u'-') {
            tok_.kind = c == u'(' ? Tok::LParen : (c == u')' ? Tok::RParen : Tok::Minus);
            ++at_;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            ReadOperator();
        } else if (c == u'\'') {
            // A leading point needs a digit after it: ".5" is a number, a lone "." is an
            // unexpected character.
            ReadText();
        } else if (IsDigit(c) || (c == u'.' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1]))) {
            ReadNumber();
        } else if (IsIdentStart(c)) {
            ReadWord();
        } else if (c == u'[') {
            // A bracketed name skips the keyword check in ReadWord, so [and] is a field. The
            // content is taken as it stands, spaces included, up to the first closing bracket.
            size_t close = text_.find(u']', at_ + 1);
            if (close == rtl::StringView::npos)
                Error(u"nombre de campo sin cerrar");
            tok_.kind = Tok::Ident;
            tok_.text = rtl::String(text_.substr(at_ + 1, close - at_ - 1));
            at_ = close + 1;
        } else {
            Error(u"carácter inesperado '" + rtl::String(1, c) + u"'");
        }
    }

    // Takes the longer operator when the next character allows it, so "<=" is not read as "<" and
    // "=". A "!" is valid only before "=".
    void ReadOperator() {
        tok_.kind = Tok::Op;
        const char16_t c = text_[at_++];
        tok_.text = rtl::String(1, c);
        const char16_t n = at_ < text_.size() ? text_[at_] : u'\0';
        if ((c == u'<' && (n == u'>' || n == u'=')) || (c == u'>' && n == u'=') ||
            (c == u'!' && n == u'=')) {
            tok_.text += n;
            ++at_;
        } else if (c == u'!') {
            Error(u"carácter inesperado '!'");
        }
    }

    void ReadText() {
        tok_.kind = Tok::Text;
        ++at_;
        for (;;) {
            if (at_ >= text_.size())
                Error(u"texto sin cerrar");
            const char16_t c = text_[at_++];
            if (c == u'\'') {
                // A doubled quote adds one quote and the text goes on: 'a''b' yields a'b.
                if (at_ < text_.size() && text_[at_] == u'\'') {
                    tok_.text += u'\'';
                    ++at_;
                    continue;
                }
                return;
            }
            tok_.text += c;
        }
    }

    void ReadNumber() {
        const size_t start = at_;
        while (at_ < text_.size() && IsDigit(text_[at_]))
            ++at_;
        if (at_ < text_.size() && text_[at_] == u'.') {
            ++at_;
            while (at_ < text_.size() && IsDigit(text_[at_]))
                ++at_;
        }
        // Letters touching a number are refused rather than read as a second token, so "2abc"
        // raises, and so does "1e5": there is no exponent form.
        if (at_ < text_.size() && IsIdentStart(text_[at_]))
            Error(u"número mal formado");
        static const rtl::FormatSettings kPoint{u'.', u','};
        tok_.kind = Tok::Number;
        tok_.number = rtl::StrToFloat(text_.substr(start, at_ - start), kPoint);
    }

    void ReadWord() {
        const size_t start = at_;
        while (at_ < text_.size() && (IsIdentStart(text_[at_]) || IsDigit(text_[at_])))
            ++at_;
        tok_.text = rtl::String(text_.substr(start, at_ - start));
        tok_.kind = Tok::Ident;
        static const struct {
            const char16_t* word;
            Tok kind;
        } kKeywords[] = {{u"and", Tok::And},
                         {u"or", Tok::Or},
                         {u"not", Tok::Not},
                         {u"is", Tok::Is},
                         {u"null", Tok::Null}};
        // The whole word is compared, so a field named "order" is not taken for "or".
        for (const auto& k : kKeywords) {
            if (rtl::SameText(tok_.text, k.word))
                tok_.kind = k.kind;
        }
    }

    std::unique_ptr<Node> Binary(Node::Kind kind, std::unique_ptr<Node> a,
                                 std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->kind = kind;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    std::unique_ptr<Node> ParseOr() {
        auto left = ParseAnd();
        while (tok_.kind == Tok::Or) {
            Advance();
            // The tree grows to the left: "a or b or c" becomes (a or b) or c, and Evaluate tests
            // them in written order.
            left = Binary(Node::Kind::Or, std::move(left), ParseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto left = ParseUnary();
        while (tok_.kind == Tok::And) {
            Advance();
            left = Binary(Node::Kind::And, std::move(left), ParseUnary());
        }
        return left;
    }

    // Not binds tighter than and: "not a = 1 and b = 2" means (not a = 1) and b = 2.
    std::unique_ptr<Node> ParseUnary() {
        if (tok_.kind == Tok::Not) {
            Advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Kind::Not;
            n->a = ParseUnary();
            return n;
        }
        if (tok_.kind == Tok::LParen) {
            Advance();
            // Parentheses start again at the weakest operator and leave no node behind. They group
            // conditions, not operands, so "(a) = 1" is an error.
            auto inner = ParseOr();
            if (tok_.kind != Tok::RParen)
                Error(u"se esperaba ')'");
            Advance();
            return inner;
        }
        return ParseComparison();
    }

    // An operand alone is no condition: a boolean field has to be written as "a = 1". Fields and
    // literals may stand on either side.
    std::unique_ptr<Node> ParseComparison() {
        auto n = std::make_unique<Node>();
        n->left = ParseOperand();
        if (tok_.kind == Tok::Is) {
            Advance();
            n->kind = Node::Kind::IsNull;
            if (tok_.kind == Tok::Not) {
                n->kind = Node::Kind::IsNotNull;
                Advance();
            }
            if (tok_.kind != Tok::Null)
                Error(u"se esperaba 'null'");
            Advance();
            return n;
        }
        if (tok_.kind != Tok::Op)
            Error(u"se esperaba un operador de comparación");
        static const struct {
            const char16_t* text;
            CompareOp op;
        } kOps[] = {{u"=", CompareOp::Eq}, {u"<>", CompareOp::Ne}, {u"!=", CompareOp::Ne},
                    {u"<", CompareOp::Lt}, {u">", CompareOp::Gt},  {u"<=", CompareOp::Le},
                    {u">=", CompareOp::Ge}};
        // ReadOperator produces just these seven texts, so one entry always matches and op never
        // falls back to its default by accident.
        for (const auto& o : kOps) {
            if (tok_.text == o.text)
                n->op = o.op;
        }
        n->kind = Node::Kind::Compare;
        Advance();
        n->right = ParseOperand();
        return n;
    }

    // A minus is accepted only directly before a number literal; "-a" raises.
    Node::Operand ParseOperand() {
        Node::Operand o;
        bool negative = false;
        if (tok_.kind == Tok::Minus) {
            negative = true;
            Advance();
            if (tok_.kind != Tok::Number)
                Error(u"se esperaba un número");
        }
        switch (tok_.kind) {
            case Tok::Ident:
                o.isField = true;
                o.fieldName = tok_.text;
                break;
            case Tok::Number:
                // Literals are held as double, so whole numbers are exact up to 2^53.
                o.literal =
                    rtl::Variant(static_cast<double>(negative ? -tok_.number : tok_.number));
                break;
            case Tok::Text:
                o.literal = rtl::Variant(tok_.text);
                break;
            // Keywords end up here too: "a = null" raises, and the null test has to be written "a
            // is null".
            default:
                Error(u"se esperaba un campo o un valor");
        }
        Advance();
        return o;
    }

    rtl::StringView text_;
    // The first character not yet read, just past tok_.
    size_t at_ = 0;
    Token tok_;
};

}  // namespace

// Defined here because destroying root_ needs the complete Node, which the header only declares.
FilterExpression::~FilterExpression() = default;

// Uses new because the constructor is private. Nodes keep their own copies of names and literals,
// so the text may go away once this returns.
std::unique_ptr<FilterExpression> FilterExpression::Parse(rtl::StringView text) {
    std::unique_ptr<FilterExpression> e(new FilterExpression());
    e->root_ = Parser(text).ParseAll();
    return e;
}

void FilterExpression::Bind(const std::function<int(rtl::StringView)>& resolve) {
    root_->Bind(resolve);
}

// The row must have the column order that the last Bind resolved against.
bool FilterExpression::Matches(const std::vector<rtl::Variant>& row) const {
    return root_->Evaluate(row) == Truth::True;
}

}  // namespace db
