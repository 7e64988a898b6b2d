// tivra-types: compiles device-type descriptions (JSON, UTF-8) into the binary
// device-type file (cp1251) and dumps a binary file back to JSON.
//
//   tivra-types compile <in.json>... <out.tp>   types of all inputs, in order
//   tivra-types dump <in.tp> [out.json]         to stdout without out.json
//
// Description:
//   {"types": [{"name": "МЛ7415", "channels": 4,
//               "params": [{"caption": "...", "type": "BYTE", "default": "1"}, ...],
//               "values": [{"name": "...", "short": "pH", "decimals": "2", "instr1": "-2", ...}],
//               "shortTexts": ["..."], "longTexts": ["..."]}]}
// A value has the fifteen row texts by name (see RowKeys); a missing key is an
// empty text. Row texts may be written as JSON numbers: the number's own text
// is stored. Dump writes every text as a string, so dump then compile gives
// the same bytes.
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "devices/ChannelSetRules.h"
#include "devices/Cp1251.h"
#include "devices/DeviceTypeFile.h"
#include "devices/DeviceTypes.h"

namespace {

// The 15 row keys in file order: index r is row r+1 of a value's texts. Rows 2 and 9 are checked
// as integers, rows 0 and 1 are plain text, and the rest are checked as reals.
const char *const RowKeys[15] = {"name",   "short",  "decimals",  "instr1", "instr2",   "instr3",   "instr4",  "instr5",
                                 "instr6", "instrByte", "min", "max",    "graphMin", "graphMax", "division"};

// ---- JSON with positions ----

struct Pos {
    // Line and column are 1-based; the column counts characters.
    int line = 1, col = 1;
};

// Thrown by the parser and the checks, and caught once per input file in compile, which prints it
// as file:line:col.
struct Failure {
    Pos pos;
    std::string msg;
};

// Parsed JSON tree that keeps the source position of every value, so each check can point at the
// exact spot.
struct JVal {
    enum Kind { Null, Bool, Num, Str, Arr, Obj } kind = Null;
    Pos pos;
    // Numbers keep their written text, so a row text given as a number is stored exactly as typed.
    QString text;                               // Str: the text; Num: the number as written
    std::vector<JVal> items;                    // Arr
    // Members are kept in document order; a key given twice is rejected while parsing.
    std::vector<std::pair<QString, JVal>> members;   // Obj
    // keyPos[k] is where the key of members[k] starts, used to report unknown keys.
    std::vector<Pos> keyPos;
};

// Recursive-descent parser over the raw UTF-8 bytes; any error throws a Failure at the current or
// a given position.
class Parser {
public:
    explicit Parser(const QByteArray &b) : b_(b) {}

    JVal document()
    {
        JVal v = value();
        blanks();
        // Anything but blanks after the first value is an error.
        if (i_ < b_.size())
            fail("unexpected text after the document");
        return v;
    }

private:
    // Held by reference: the buffer must outlive the parser.
    const QByteArray &b_;
    qsizetype i_ = 0;
    Pos p_;

    [[noreturn]] void fail(const std::string &m) const { throw Failure{p_, m}; }
    [[noreturn]] void fail(const std::string &m, Pos at) const { throw Failure{at, m}; }

    // Bytes are read as unsigned, so a UTF-8 byte never looks like the -1 that marks the end.
    int peek() const { return i_ < b_.size() ? uint8_t(b_[i_]) : -1; }
    // A two-byte character moves the column by one, because its second byte is a continuation byte
    // (10xxxxxx).
    void advance()
    {
        const uint8_t c = uint8_t(b_[i_++]);
        if (c == '\n') {
            ++p_.line;
            p_.col = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++p_.col;   // columns count characters, not UTF-8 bytes
        }
    }
    void blanks()
    {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            advance();
    }
    void expect(char c, const char *what)
    {
        // Blanks before the expected character are allowed; an error points at the first
        // non-blank.
        blanks();
        if (peek() != uint8_t(c))
            fail(std::string("expected ") + what);
        advance();
    }

    JVal value()
    {
        blanks();
        JVal v;
        v.pos = p_;
        const int c = peek();
        if (c == '{') {
            advance();
            v.kind = JVal::Obj;
            blanks();
            if (peek() == '}') {
                advance();
                return v;
            }
            for (;;) {
                blanks();
                if (peek() != '"')
                    fail("expected a key in double quotes");
                // Kept so a duplicate key is reported where that key starts, not after it.
                const Pos kp = p_;
                QString key = string();
                for (const auto &m : v.members)
                    if (m.first == key)
                        fail("key \"" + key.toStdString() + "\" given twice", kp);
                expect(':', "':'");
                // value() parses first and keyPos is pushed after, so the two lists stay the same
                // length and in step.
                v.members.emplace_back(key, value());
                v.keyPos.push_back(kp);
                blanks();
                if (peek() == ',') {
                    advance();
                    continue;
                }
                expect('}', "',' or '}'");
                return v;
            }
        }
        if (c == '[') {
            advance();
            v.kind = JVal::Arr;
            blanks();
            if (peek() == ']') {
                advance();
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                blanks();
                if (peek() == ',') {
                    advance();
                    continue;
                }
                expect(']', "',' or ']'");
                return v;
            }
        }
        if (c == '"') {
            v.kind = JVal::Str;
            v.text = string();
            return v;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JVal::Num;
            const qsizetype start = i_;
            // The scan takes every character that can appear in a number, and the pattern below
            // then judges the whole run. So "01", "1." and "--1" are each reported once, at the
            // number's start.
            while (peek() == '-' || peek() == '+' || peek() == '.' || peek() == 'e' || peek() == 'E'
                   || (peek() >= '0' && peek() <= '9'))
                advance();
            v.text = QString::fromLatin1(b_.mid(start, i_ - start));
            static const QRegularExpression number(
                QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
            if (!number.match(v.text).hasMatch())
                fail("malformed number " + v.text.toStdString(), v.pos);
            return v;
        }
        for (const char *word : {"true", "false", "null"}) {
            const QByteArray w(word);
            if (b_.mid(i_, w.size()) == w) {
                for (qsizetype k = 0; k < w.size(); ++k)
                    advance();
                // True and false share one kind and are not kept, because no key of a description
                // accepts a boolean.
                v.kind = w == "null" ? JVal::Null : JVal::Bool;
                return v;
            }
        }
        if (c < 0)
            fail("unexpected end of the text");
        fail("unexpected character");
    }

    uint32_t hex4()
    {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) {
            const int c = peek();
            // HexDigit gives a negative result for a non-hex character, which fails here.
            const int d = c < 0 ? -1 : HexDigit(char(c));
            if (d < 0)
                fail("expected four hexadecimal digits after \\u");
            u = u * 16 + uint32_t(d);
            advance();
        }
        return u;
    }

    QString string()
    {
        // The start is kept so that an unclosed text or bad UTF-8 is reported where the text
        // begins.
        const Pos start = p_;
        advance();   // opening quote
        QByteArray utf8;
        QString out;
        // Plain bytes are gathered and decoded in runs. Runs end only at escapes, which are ASCII,
        // so no UTF-8 sequence is split between two decoders.
        auto flush = [&] {
            QStringDecoder dec(QStringDecoder::Utf8);
            const QString part = dec(utf8);
            if (dec.hasError())
                fail("the text is not valid UTF-8", start);
            out += part;
            utf8.clear();
        };
        for (;;) {
            const int c = peek();
            if (c < 0)
                fail("the text has no closing quote", start);
            if (c == '"') {
                advance();
                break;
            }
            // Raw control characters are rejected, as JSON requires.
            if (c < 0x20)
                fail("control character inside a text (write it as \\u00XX)");
            if (c != '\\') {
                utf8.append(char(c));
                advance();
                continue;
            }
            advance();
            const int e = peek();
            if (e < 0)
                fail("the text has no closing quote", start);
            const Pos escPos = p_;
            advance();
            char16_t ch = 0;
            switch (e) {
            case '"': ch = u'"'; break;
            case '\\': ch = u'\\'; break;
            case '/': ch = u'/'; break;
            case 'b': ch = u'\b'; break;
            case 'f': ch = u'\f'; break;
            case 'n': ch = u'\n'; break;
            case 'r': ch = u'\r'; break;
            case 't': ch = u'\t'; break;
            case 'u': {
                flush();
                const uint32_t u = hex4();
                out += QChar(char16_t(u));
                // continue skips the flush and append below, which are for the one-letter escapes.
                continue;
            }
            default:
                fail("unknown escape \\" + std::string(1, char(e)), escPos);
            }
            flush();
            out += QChar(ch);
        }
        flush();
        return out;
    }
};

// ---- description -> types ----

const JVal *member(const JVal &obj, const char *key)
{
    // The first match is the only one, since duplicate keys were rejected while parsing.
    for (const auto &m : obj.members)
        if (m.first == QLatin1String(key))
            return &m.second;
    return nullptr;
}

void onlyKeys(const JVal &obj, std::initializer_list<const char *> keys, const char *what)
{
    // The first key not in the list is reported at its own position, which catches misspelt keys.
    for (size_t k = 0; k < obj.members.size(); ++k) {
        bool known = false;
        for (const char *key : keys)
            known = known || obj.members[k].first == QLatin1String(key);
        if (!known)
            throw Failure{obj.keyPos[k], std::string("unknown key \"") + obj.members[k].first.toStdString()
                                              + "\" in " + what};
    }
}

const JVal &need(const JVal &v, JVal::Kind kind, const char *what)
{
    // Indexed by Kind, so this list must stay in the enum's order.
    static const char *const names[] = {"null", "true/false", "a number", "a text", "an array", "an object"};
    if (v.kind != kind)
        throw Failure{v.pos, std::string(what) + " must be " + names[kind]};
    return v;
}

// A text of at most `capacity` cp1251 characters (0: any length up to 65535).
std::string text(const JVal &v, const std::string &what, int capacity, bool numberAllowed = false)
{
    // Numbers are accepted only where numberAllowed is set and keep their written text: 7.25 stays
    // "7.25", and 1e2 stays "1e2".
    if (!(v.kind == JVal::Str || (numberAllowed && v.kind == JVal::Num)))
        throw Failure{v.pos, what + " must be a text"};
    int bad = -1;
    // bad receives the index of the first character with no cp1251 code, or stays -1.
    std::string bytes = QStringToCp1251(v.text, &bad);
    if (bad >= 0)
        throw Failure{v.pos, what + ": character U+" + QString::number(v.text.at(bad).unicode(), 16).toUpper().toStdString()
                                 + " has no code in code page 1251"};
    // Each cp1251 character is one byte, so the byte count is the character count; 65535 is the
    // most a u16 length holds.
    const int limit = capacity > 0 ? capacity : 65535;
    if (int(bytes.size()) > limit)
        throw Failure{v.pos, what + " is " + std::to_string(bytes.size()) + " characters long, at most "
                                 + std::to_string(limit) + " fit"};
    return bytes;
}

void warn(const std::string &file, Pos p, const std::string &m)
{
    // Printed in the same file:line:col form as errors, but compiling goes on.
    std::fprintf(stderr, "%s:%d:%d: warning: %s\n", file.c_str(), p.line, p.col, m.c_str());
}

RawDeviceType typeFrom(const JVal &t, const std::string &file, int index)
{
    // index counts types across all inputs, so messages number types as they will stand in the
    // output file.
    const std::string which = "type " + std::to_string(index);
    need(t, JVal::Obj, which.c_str());
    onlyKeys(t, {"name", "channels", "params", "values", "shortTexts", "longTexts"}, which.c_str());
    RawDeviceType d;
    const JVal *name = member(t, "name");
    if (!name)
        throw Failure{t.pos, which + " has no \"name\""};
    d.name = text(*name, which + " name", 0);   // the model name is kept whole

    const JVal *channels = member(t, "channels");
    if (!channels)
        throw Failure{t.pos, which + " has no \"channels\" (the number of channels shown)"};
    need(*channels, JVal::Num, "\"channels\"");
    bool ok = false;
    // toInt takes only a whole number as written: 3.0 or 3e0 are rejected even though they equal
    // 3.
    const int cc = channels->text.toInt(&ok);
    if (!ok || cc < 0 || cc > MaxValues)
        throw Failure{channels->pos, "\"channels\" must be a whole number 0.." + std::to_string(MaxValues)};
    d.channelCount = uint16_t(cc);

    if (const JVal *params = member(t, "params")) {
        need(*params, JVal::Arr, "\"params\"");
        // Every parameter text is capped at 40 characters, and the default may be written as a
        // number.
        if (params->items.size() > size_t(MaxParams))
            throw Failure{params->pos, which + " has " + std::to_string(params->items.size())
                                           + " parameters, at most " + std::to_string(MaxParams) + " fit"};
        int p = 0;
        for (const JVal &pv : params->items) {
            const std::string pw = which + " parameter " + std::to_string(++p);
            need(pv, JVal::Obj, pw.c_str());
            onlyKeys(pv, {"caption", "type", "default"}, pw.c_str());
            RawDeviceType::Param par;
            if (const JVal *v = member(pv, "caption"))
                par.caption = text(*v, pw + " caption", 40);
            if (const JVal *v = member(pv, "type")) {
                par.type = text(*v, pw + " type", 40);
                // Any other type name is kept, with a warning only.
                if (par.type != "BYTE" && par.type != "REAL" && par.type != "INTEGER")
                    warn(file, v->pos, pw + " type \"" + v->text.toStdString()
                                           + "\" is not BYTE, REAL or INTEGER: it takes no bytes");
            }
            if (const JVal *v = member(pv, "default"))
                par.defaultText = text(*v, pw + " default", 40, true);
            d.params.push_back(par);
        }
    }

    const JVal *values = member(t, "values");
    if (!values)
        throw Failure{t.pos, which + " has no \"values\""};
    need(*values, JVal::Arr, "\"values\"");
    // A type needs at least one value and at most MaxValues.
    if (values->items.empty() || values->items.size() > size_t(MaxValues))
        throw Failure{values->pos, which + " has " + std::to_string(values->items.size())
                                       + " values, 1.." + std::to_string(MaxValues) + " fit"};
    int vi = 0;
    for (const JVal &vv : values->items) {
        const std::string vw = which + " value " + std::to_string(++vi);
        need(vv, JVal::Obj, vw.c_str());
        onlyKeys(vv, {RowKeys[0], RowKeys[1], RowKeys[2], RowKeys[3], RowKeys[4], RowKeys[5], RowKeys[6], RowKeys[7],
                      RowKeys[8], RowKeys[9], RowKeys[10], RowKeys[11], RowKeys[12], RowKeys[13], RowKeys[14]},
                 vw.c_str());
        // Rows whose keys are absent stay empty texts.
        std::array<std::string, 15> rows;
        for (int r = 0; r < 15; ++r) {
            const JVal *cell = member(vv, RowKeys[r]);
            if (!cell)
                continue;
            rows[size_t(r)] = text(*cell, vw + " \"" + RowKeys[r] + "\"", 15, r >= 2);
            // A non-numeric text in a numeric row is kept as written, with a warning only.
            if (r >= 2 && !rows[size_t(r)].empty()) {
                int err = 0;
                if (r == 2 || r == 9)
                    ParseInt(rows[size_t(r)], &err);
                else
                    ParseReal(rows[size_t(r)], &err);
                if (err != 0)
                    warn(file, cell->pos, vw + " \"" + RowKeys[r] + "\" is not a number: the program reads 0");
            }
        }
        d.values.push_back(rows);
    }

    auto texts = [&](const char *key, int capacity, int most, std::vector<std::string> &out) {
        const JVal *a = member(t, key);
        // Both lists are optional; an absent key gives no texts.
        if (!a)
            return;
        need(*a, JVal::Arr, key);
        if (a->items.size() > size_t(most))
            throw Failure{a->pos, which + " has " + std::to_string(a->items.size()) + " " + key + ", at most "
                                      + std::to_string(most) + " fit"};
        int k = 0;
        for (const JVal &s : a->items)
            out.push_back(text(s, which + " " + key + " " + std::to_string(++k), capacity));
    };
    // Short texts are capped at 50 characters and long texts at 100.
    texts("shortTexts", 50, MaxShortTexts, d.shortTexts);
    texts("longTexts", 100, MaxLongTexts, d.longTexts);
    return d;
}

bool readFile(const QString &path, QByteArray &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    out = f.readAll();
    return true;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file untouched.
    QSaveFile f(path);
    // flush() first: a flush that fails inside commit() would go unnoticed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || !f.commit()) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(f.errorString()));
        return false;
    }
    return true;
}

int compile(const QStringList &inputs, const QString &output)
{
    std::vector<RawDeviceType> types;
    // Inputs are read in order and their types appended; the first error in any input stops the
    // run before anything is written.
    for (const QString &in : inputs) {
        QByteArray json;
        if (!readFile(in, json))
            return 1;
        const std::string file = in.toStdString();
        try {
            const JVal doc = Parser(json).document();
            need(doc, JVal::Obj, "the description");
            onlyKeys(doc, {"types"}, "the description");
            const JVal *list = member(doc, "types");
            if (!list)
                throw Failure{doc.pos, "the description has no \"types\""};
            need(*list, JVal::Arr, "\"types\"");
            for (const JVal &t : list->items) {
                // Checked before each push, so the limit counts types from all inputs together.
                if (types.size() >= size_t(MaxDeviceTypes))
                    throw Failure{t.pos, "more than " + std::to_string(MaxDeviceTypes) + " types"};
                types.push_back(typeFrom(t, file, int(types.size()) + 1));
            }
        } catch (const Failure &f) {
            std::fprintf(stderr, "%s:%d:%d: error: %s\n", file.c_str(), f.pos.line, f.pos.col, f.msg.c_str());
            return 1;
        }
    }
    // Written only after every input has passed every check.
    const std::string bytes = EncodeTypeFile(types);
    return writeFile(output, QByteArray(bytes.data(), qsizetype(bytes.size()))) ? 0 : 1;
}

// ---- types -> description ----

void putString(QByteArray &out, const std::string &cp1251)
{
    const QString s = Cp1251ToQString(cp1251);
    out += '"';
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0')).toLatin1();
        } else {
            out += QString(c).toUtf8();
        }
    }
    out += '"';
}

QByteArray describe(const std::vector<RawDeviceType> &types)
{
    // Every key is written for every type, even when empty, and all 15 rows of each value are
    // written, so compiling the dump gives the same file.
    QByteArray o = "{\n  \"types\": [";
    for (size_t t = 0; t < types.size(); ++t) {
        const RawDeviceType &d = types[t];
        // The separator comes before each type but the first.
        o += t ? ",\n    {\n" : "\n    {\n";
        o += "      \"name\": ";
        putString(o, d.name);
        o += ",\n      \"channels\": " + QByteArray::number(d.channelCount) + ",\n      \"params\": [";
        for (size_t p = 0; p < d.params.size(); ++p) {
            o += p ? ",\n        {\"caption\": " : "\n        {\"caption\": ";
            putString(o, d.params[p].caption);
            o += ", \"type\": ";
            putString(o, d.params[p].type);
            o += ", \"default\": ";
            putString(o, d.params[p].defaultText);
            o += "}";
        }
        // An empty list closes on the same line; a filled one closes on its own line.
        o += d.params.empty() ? "],\n      \"values\": [" : "\n      ],\n      \"values\": [";
        for (size_t v = 0; v < d.values.size(); ++v) {
            o += v ? ",\n        {" : "\n        {";
            for (int r = 0; r < 15; ++r) {
                o += r ? ",\n         \"" : "\"";
                o += RowKeys[r];
                o += "\": ";
                putString(o, d.values[v][size_t(r)]);
            }
            o += "}";
        }
        o += d.values.empty() ? "]" : "\n      ]";
        auto list = [&](const char *key, const std::vector<std::string> &items) {
            o += ",\n      \"";
            o += key;
            o += "\": [";
            for (size_t k = 0; k < items.size(); ++k) {
                o += k ? ",\n        " : "\n        ";
                putString(o, items[k]);
            }
            o += items.empty() ? "]" : "\n      ]";
        };
        list("shortTexts", d.shortTexts);
        list("longTexts", d.longTexts);
        o += "\n    }";
    }
    // An empty table gives "types": [] on one line.
    o += types.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return o;
}

int dump(const QString &input, const QString &output)
{
    QByteArray bytes;
    if (!readFile(input, bytes))
        return 1;
    std::vector<RawDeviceType> types;
    std::string error;
    size_t offset = 0;
    // On failure the decoder reports the byte offset where the file stopped making sense.
    if (!DecodeTypeFile(std::string_view(bytes.constData(), size_t(bytes.size())), types, &error, &offset)) {
        std::fprintf(stderr, "%s: error at byte offset %zu: %s\n", qPrintable(input), offset, error.c_str());
        return 1;
    }
    const QByteArray json = describe(types);
    // Without an output name the JSON goes to stdout.
    if (output.isEmpty()) {
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return 0;
    }
    return writeFile(output, json) ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr, "usage: tivra-types compile <in.json>... <out.tp>\n"
                         "       tivra-types dump <in.tp> [out.json]\n");
    // Exit code 2 means wrong arguments, as opposed to 1 for failed input or output.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments as the system passed them: on Windows the wide command
    // line, so that names outside the ANSI code page survive (argv would not).
    const QCoreApplication app(argc, argv);
    // mid(1) drops the program name.
    const QStringList args = QCoreApplication::arguments().mid(1);
    // compile needs at least one input plus the output: every argument between the command and the
    // last is an input.
    if (args.size() >= 3 && args[0] == QLatin1String("compile"))
        return compile(args.mid(1, args.size() - 2), args.last());
    // dump takes the input and an optional output.
    if ((args.size() == 2 || args.size() == 3) && args[0] == QLatin1String("dump"))
        return dump(args[1], args.size() == 3 ? args[2] : QString());
    return usage();
}
