#include "utils/json_document.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>

JsonParseError::~JsonParseError() = default;
JsonWriteError::~JsonWriteError() = default;

namespace {

void append_hex4(QByteArray& out, unsigned code) {
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(code >> 12) & 0xF];
    out += digits[(code >> 8) & 0xF];
    out += digits[(code >> 4) & 0xF];
    out += digits[code & 0xF];
}

void write_string(QByteArray& out, const QString& text) {
    out += '"';
    // QString is UTF-16, so characters above U+FFFF already come as surrogate pairs and are
    // escaped unit by unit.
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c <= 0x7E)
                out += char(c);
            else
                append_hex4(out, c);
        }
    }
    out += '"';
}

void write_double(QByteArray& out, double d, bool non_finite_as_text) {
    if (!std::isfinite(d)) {
        if (!non_finite_as_text)
            throw JsonWriteError(
                QStringLiteral("Out of range float values are not JSON compliant"));
        out += std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    QByteArray text(buffer, int(result.ptr - buffer));
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    out += text;
}

struct Writer {
    bool pretty = true;
    bool non_finite_as_text = false;
    QByteArray newline = "\n";
    QByteArray out;

    void indent(int level) {
        out += newline;
        out += QByteArray(level * 4, ' ');
    }

    void write(const JsonValue& v, int level) {
        switch (v.type()) {
        case JsonValue::Type::Null:
            out += "null";
            break;
        case JsonValue::Type::Bool:
            out += v.to_bool() ? "true" : "false";
            break;
        case JsonValue::Type::Integer:
            out += QByteArray::number(v.to_integer());
            break;
        case JsonValue::Type::Double:
            write_double(out, v.to_double(), non_finite_as_text);
            break;
        case JsonValue::Type::String:
            write_string(out, v.to_string());
            break;
        case JsonValue::Type::Enum:
            write_string(out, v.as_enum()->value);
            break;
        case JsonValue::Type::Array: {
            const JsonArray& a = *v.as_array();
            if (a.isEmpty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (i > 0)
                    out += pretty ? "," : ", ";
                if (pretty)
                    indent(level + 1);
                write(a[i], level + 1);
            }
            if (pretty)
                indent(level);
            out += ']';
            break;
        }
        case JsonValue::Type::Object: {
            const JsonObject& o = *v.as_object();
            if (o.isEmpty()) {
                out += "{}";
                break;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, value] : o) {
                if (!first)
                    out += pretty ? "," : ", ";
                first = false;
                if (pretty)
                    indent(level + 1);
                write_string(out, key);
                out += ": ";
                write(value, level + 1);
            }
            if (pretty)
                indent(level);
            out += '}';
            break;
        }
        }
    }
};

class Parser {
public:
    explicit Parser(QString text) : m_text(std::move(text)) {}

    JsonValue parse_document() {
        skip_ws();
        JsonValue v = parse_value();
        skip_ws();
        if (m_pos != m_text.size())
            fail(QStringLiteral("Extra data"));
        return v;
    }

private:
    QString m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;

    // The reader recurses once per level of nesting, and so does every later walk over the value.
    void enter_container() {
        if (++m_depth > JSON_MAX_DEPTH)
            fail(QStringLiteral("Nesting too deep"));
    }

    [[noreturn]] void fail(const QString& what, qsizetype at = -1) const {
        if (at < 0)
            at = m_pos;
        qsizetype line = 1;
        qsizetype line_start = 0;
        for (qsizetype i = 0; i < at && i < m_text.size(); ++i) {
            if (m_text[i] == u'\n') {
                ++line;
                line_start = i + 1;
            }
        }
        throw JsonParseError(QStringLiteral("%1: line %2 column %3 (char %4)")
                                 .arg(what)
                                 .arg(line)
                                 .arg(at - line_start + 1)
                                 .arg(at));
    }

    bool at_end() const { return m_pos >= m_text.size(); }
    char16_t peek() const { return at_end() ? 0 : m_text[m_pos].unicode(); }

    void skip_ws() {
        while (!at_end()) {
            const char16_t c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++m_pos;
            else
                break;
        }
    }

    bool consume_literal(const char* word) {
        const QLatin1StringView w(word);
        if (m_text.mid(m_pos, w.size()) == w) {
            m_pos += w.size();
            return true;
        }
        return false;
    }

    JsonValue parse_value() {
        if (at_end())
            fail(QStringLiteral("Expecting value"));
        const char16_t c = peek();
        if (c == '{')
            return parse_object();
        if (c == '[')
            return parse_array();
        if (c == '"')
            return parse_string();
        if (c == '-' || (c >= '0' && c <= '9'))
            return parse_number();
        if (consume_literal("true"))
            return true;
        if (consume_literal("false"))
            return false;
        if (consume_literal("null"))
            return nullptr;
        fail(QStringLiteral("Expecting value"));
    }

    JsonValue parse_object() {
        enter_container();
        ++m_pos; // '{'
        JsonObject object;
        skip_ws();
        if (peek() == '}') {
            ++m_pos;
            --m_depth;
            return object;
        }
        for (;;) {
            skip_ws();
            if (peek() != '"')
                fail(QStringLiteral("Expecting property name enclosed in double quotes"));
            const QString key = parse_string_raw();
            skip_ws();
            if (peek() != ':')
                fail(QStringLiteral("Expecting ':' delimiter"));
            ++m_pos;
            skip_ws();
            object.insert(key, parse_value());
            skip_ws();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                --m_depth;
                return object;
            }
            fail(QStringLiteral("Expecting ',' delimiter"));
        }
    }

    JsonValue parse_array() {
        enter_container();
        ++m_pos; // '['
        JsonArray array;
        skip_ws();
        if (peek() == ']') {
            ++m_pos;
            --m_depth;
            return array;
        }
        for (;;) {
            skip_ws();
            array.append(parse_value());
            skip_ws();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                --m_depth;
                return array;
            }
            fail(QStringLiteral("Expecting ',' delimiter"));
        }
    }

    JsonValue parse_string() { return parse_string_raw(); }

    int hex_value(qsizetype at) const {
        if (at + 4 > m_text.size())
            return -1;
        int value = 0;
        for (qsizetype i = at; i < at + 4; ++i) {
            const char16_t c = m_text[i].unicode();
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + d;
        }
        return value;
    }

    QString parse_string_raw() {
        const qsizetype start = m_pos;
        ++m_pos; // opening quote
        QString out;
        for (;;) {
            if (at_end())
                fail(QStringLiteral("Unterminated string starting at"), start);
            const char16_t c = peek();
            if (c == '"') {
                ++m_pos;
                return out;
            }
            if (c < 0x20)
                fail(QStringLiteral("Invalid control character at"));
            if (c != '\\') {
                out += QChar(c);
                ++m_pos;
                continue;
            }
            ++m_pos;
            if (at_end())
                fail(QStringLiteral("Unterminated string starting at"), start);
            const char16_t e = peek();
            ++m_pos;
            switch (e) {
            case '"':
                out += u'"';
                break;
            case '\\':
                out += u'\\';
                break;
            case '/':
                out += u'/';
                break;
            case 'b':
                out += u'\b';
                break;
            case 'f':
                out += u'\f';
                break;
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case 'u': {
                const int code = hex_value(m_pos);
                if (code < 0)
                    fail(QStringLiteral("Invalid \\uXXXX escape"), m_pos - 1);
                m_pos += 4;
                out += QChar(char16_t(code));
                break;
            }
            default:
                fail(QStringLiteral("Invalid \\escape"), m_pos - 2);
            }
        }
    }

    JsonValue parse_number() {
        const qsizetype start = m_pos;
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        } else {
            fail(QStringLiteral("Expecting value"), start);
        }
        bool is_float = false;
        if (peek() == '.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()) {
            is_float = true;
            ++m_pos;
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            qsizetype p = m_pos + 1;
            if (p < m_text.size() && (m_text[p] == u'+' || m_text[p] == u'-'))
                ++p;
            if (p < m_text.size() && m_text[p].isDigit()) {
                is_float = true;
                m_pos = p;
                while (peek() >= '0' && peek() <= '9')
                    ++m_pos;
            }
        }
        const QString text = m_text.mid(start, m_pos - start);
        if (!is_float) {
            bool ok = false;
            const qint64 i = text.toLongLong(&ok);
            if (ok)
                return i;
        }
        // A value the writer could not write back (1e999) has no place in a document.
        const double d = text.toDouble();
        if (!std::isfinite(d))
            fail(QStringLiteral("Number out of range"), start);
        return d;
    }
};

} // namespace

QByteArray json_dump(const JsonValue& value, JsonLineEnding line_ending) {
    Writer writer;
#ifdef Q_OS_WIN
    const bool crlf = line_ending != JsonLineEnding::LF;
#else
    const bool crlf = line_ending == JsonLineEnding::CRLF;
#endif
    writer.newline = crlf ? "\r\n" : "\n";
    writer.write(value, 0);
    return writer.out;
}

namespace {

QByteArray dump_single_line(const JsonValue& value, bool non_finite_as_text) {
    Writer writer;
    writer.pretty = false;
    writer.non_finite_as_text = non_finite_as_text;
    writer.write(value, 0);
    return writer.out;
}

} // namespace

QByteArray json_dump_compact(const JsonValue& value) {
    return dump_single_line(value, false);
}

QByteArray json_dump_for_log(const JsonValue& value) {
    return dump_single_line(value, true);
}

JsonValue json_parse(const QByteArray& utf8) {
    if (utf8.startsWith("\xEF\xBB\xBF"))
        throw JsonParseError(QStringLiteral("Unexpected UTF-8 BOM: line 1 column 1 (char 0)"));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        throw JsonParseError(QStringLiteral("The document is not valid UTF-8 text"));
    return Parser(std::move(text)).parse_document();
}
