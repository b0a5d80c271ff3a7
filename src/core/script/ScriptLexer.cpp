/*
 * Turns script source into tokens in two passes over the same string. StripComments first
 * overwrites every comment with spaces in place; the text keeps its length and its line breaks, so
 * offsets still point at the same characters. Tokenize then runs a Lexer over the result, and that
 * Lexer has no comment rule of its own. The Lexer walks the NUL-terminated text once, dispatching
 * on the first character to the number, name or symbol reader. Each reader appends tokens tagged
 * with their byte offset and advances the shared position. Errors are reported and the offending
 * character skipped, so one pass reports every problem and the token list always ends with a kEnd
 * token.
 */
#include "script/ScriptLexer.h"

#include "objects/ObjectDictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kestrova {
namespace {

struct OperatorRow {
    int32_t code;
    std::string_view text;
};

// First match wins, so the longer texts come first; the prefix forms of "++", "--", "+" and "-"
// are never matched but stay here for OperatorText. ORDER ScriptLexer.h token::.
constexpr OperatorRow kOperators[] = {
    {0x110A, "<<="}, {0x110B, ">>="}, {0x1102, "+="}, {0x1103, "-="}, {0x1104, "*="},
    {0x1105, "/="},  {0x1106, "%="},  {0x1107, "&="}, {0x1108, "^="}, {0x1109, "|="},
    {0x1001, "++"},  {0x1002, "--"},  {0x1003, "++"}, {0x1004, "--"}, {0x100E, "<<"},
    {0x100F, ">>"},  {0x1012, "<="},  {0x1013, ">="}, {0x1014, "=="}, {0x1015, "!="},
    {0x1019, "&&"},  {0x101A, "||"},  {0x1101, "="},  {0x100C, "+"},  {0x100D, "-"},
    {0x1005, "+"},   {0x1006, "-"},   {0x1007, "!"},  {0x1008, "~"},  {0x1009, "*"},
    {0x100A, "/"},   {0x100B, "%"},   {0x1010, "<"},  {0x1011, ">"},  {0x1016, "&"},
    {0x1017, "^"},   {0x1018, "|"},
};

struct KeywordRow {
    std::string_view text;
    int32_t code;
};

// ORDER ScriptLexer.h token::kIf ... token::kContinue
constexpr KeywordRow kKeywords[] = {
    {"if", token::kIf},       {"else", token::kElse},         {"do", token::kDo},
    {"for", token::kFor},     {"while", token::kWhile},       {"goto", token::kGoto},
    {"break", token::kBreak}, {"continue", token::kContinue},
};

struct ConstantRow {
    std::string_view name;
    double value;
};

// Matched after keywords and object names, so an object with one of these names hides the
// constant.
constexpr ConstantRow kConstants[] = {
    {"_E", 2.718281828459045},
    {"_PI", 3.141592653589793},
    {"_EULER", 0.5772156649015329},
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsOctalDigit(char c) {
    return c >= '0' && c <= '7';
}
bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsNameStart(char c) {
    return IsLetter(c) || c == '_';
}
bool IsNamePart(char c) {
    return IsNameStart(c) || IsDigit(c);
}
// NUL is not blank, so the blank-skipping loop in Run stops at the terminator past the text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

int HexDigitValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Saturates at the largest 32-bit value, as the controller's integers do.
void AccumulateDigit(int64_t& value, int base, int digit) {
    constexpr int64_t kLimit = 2147483647;
    // Capping at 2147483648 rather than at the limit itself keeps value * 16 + 15 within int64 on
    // the next digit. ReadInteger's final min brings the result back to 2147483647.
    value = std::min(value * base + digit, kLimit + 1);
}

struct IntegerReading {
    size_t length = 0; // 0: no integer reading
    int32_t value = 0;
};

// "0x" hex digits | "0" octal digits | [1-9] decimal digits
IntegerReading ReadInteger(const char* text) {
    int64_t value = 0;
    size_t length = 0;
    // Reads past text[0] rely on the NUL after the source, which matches no digit class. A bare
    // "0x" has no hex digit and gives no reading, so ReadNumber uses the real reading "0" and "x"
    // then starts a name.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        length = 2;
        while (HexDigitValue(text[length]) >= 0) {
            AccumulateDigit(value, 16, HexDigitValue(text[length++]));
        }
        if (length == 2) {
            return {};
        }
    } else if (text[0] == '0') {
        length = 1;
        // Octal stops at the first 8 or 9, so "019" reads as the integer "01" of length 2. The
        // real reading "019" is longer, so ReadNumber makes it the real 19.0.
        while (IsOctalDigit(text[length])) {
            AccumulateDigit(value, 8, text[length++] - '0');
        }
    } else if (IsDigit(text[0])) {
        while (IsDigit(text[length])) {
            AccumulateDigit(value, 10, text[length++] - '0');
        }
    }
    // Example: "4294967296" saturates during accumulation and comes out as 2147483647.
    return {length, static_cast<int32_t>(std::min<int64_t>(value, 2147483647))};
}

// digits ["." digits] [("e"|"E"|"d"|"D") ["+"|"-"] digits], at least one digit before the exponent
size_t RealReadingLength(const char* text) {
    size_t length = 0;
    size_t digits = 0;
    for (; IsDigit(text[length]); ++length) {
        ++digits;
    }
    if (text[length] == '.') {
        ++length;
        for (; IsDigit(text[length]); ++length) {
            ++digits;
        }
    }
    // A lone "." has no digit on either side and gives no reading.
    if (digits == 0) {
        return 0;
    }
    const char marker = text[length];
    if (marker == 'e' || marker == 'E' || marker == 'd' || marker == 'D') {
        size_t exponent = length + 1;
        if (text[exponent] == '+' || text[exponent] == '-') {
            ++exponent;
        }
        // The exponent is taken only with at least one digit after the marker and optional sign.
        // In "2e+" the reading stays "2", and "e" is left to start a name.
        if (IsDigit(text[exponent])) {
            while (IsDigit(text[exponent])) {
                ++exponent;
            }
            length = exponent;
        }
    }
    return length;
}

// Beyond the range of a double: infinity when the number is large, 0 when it is tiny, judged by
// its decimal order of magnitude (far from 0 whenever the conversion is out of range).
double OutOfRangeValue(std::string_view number) {
    size_t i = 0;
    int64_t integerDigits = 0;
    int64_t leadingFractionZeros = 0;
    bool seenNonZero = false;
    // integerDigits counts integer-part digits from the first non-zero one. leadingFractionZeros
    // counts the fraction's zeros before the first non-zero digit, and it stays 0 once the integer
    // part has had one.
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        seenNonZero = seenNonZero || number[i] != '0';
        integerDigits += seenNonZero ? 1 : 0;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsDigit(number[i]); ++i) {
            seenNonZero = seenNonZero || number[i] != '0';
            leadingFractionZeros += seenNonZero ? 0 : 1;
        }
    }
    int64_t exponent = 0;
    bool negative = false;
    // Anything after the digits is the marker, an optional sign and exponent digits, a form
    // RealReadingLength has already checked.
    if (i < number.size()) {
        ++i; // the marker
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i++] == '-';
        }
        for (; i < number.size(); ++i) {
            // Capped so that a very long exponent cannot overflow; a value this large is far
            // outside a double's range either way.
            exponent = std::min<int64_t>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
        }
    }
    exponent = negative ? -exponent : exponent;
    // Examples: "1e400" gives 1 + 400 = 401, so infinity; "0.001e-400" gives -400 - 2 = -402, so
    // 0.
    const int64_t magnitude =
        integerDigits > 0 ? integerDigits + exponent : exponent - leadingFractionZeros;
    return magnitude > 0 ? HUGE_VAL : 0.0;
}

// The nearest double, independent of the process locale.
double RealValue(std::string_view number) {
    std::string buffer;
    // std::from_chars accepts only "e" or "E" as the exponent marker, so "d" and "D" are rewritten
    // in a local copy.
    if (number.find_first_of("dD") != std::string_view::npos) {
        buffer.assign(number);
        for (char& c : buffer) {
            c = (c == 'd' || c == 'D') ? 'e' : c;
        }
        number = buffer;
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // On a range error from_chars leaves value unchanged, so the result is judged from the text
    // instead.
    if (result.ec == std::errc::result_out_of_range) {
        return OutOfRangeValue(number);
    }
    return value;
}

// Holds the read position that all readers share. Each reader starts at m_position, appends its
// tokens and moves the position past what it consumed.
class Lexer {
public:
    // The source may hold NUL bytes of its own; the one past its end stops every reading.
    explicit Lexer(ScriptBuild& build)
        : m_build(build), m_text(build.Source().c_str()), m_end(build.Source().size()) {}

    std::vector<ScriptToken> Run();

private:
    void ReadNumber();
    void ReadName();
    bool ReadSymbol();
    bool ReadOperator();
    bool ReadPunctuation();
    void Add(int32_t kind, size_t length);

    ScriptBuild& m_build;
    const char* m_text;
    // Length of the source; a position at or past it means the text is used up.
    size_t m_end;
    size_t m_position = 0;
    std::vector<ScriptToken> m_tokens;
};

// Most scripts fit, so the sequence rarely has to move while it is filled. A text cannot hold
// more tokens than characters, so a short text reserves no more than it can use.
constexpr size_t kReservedTokens = 100000;

std::vector<ScriptToken> Lexer::Run() {
    // The + 1 leaves room for the kEnd token.
    m_tokens.reserve(std::min(kReservedTokens, m_build.Source().size() + 1));
    for (;;) {
        while (IsBlank(m_text[m_position])) {
            ++m_position;
        }
        // Checked after skipping blanks, because the NUL terminator stops that loop exactly at
        // m_end.
        if (m_position >= m_end) {
            break;
        }
        const char c = m_text[m_position];
        // A "." also goes to ReadNumber, which reports it when no digit follows.
        if (IsDigit(c) || c == '.') {
            ReadNumber();
        } else if (IsNameStart(c)) {
            ReadName();
        } else if (!ReadSymbol()) {
            ReportError(m_build, m_position, "undeclared identifier '%c'", c);
            ++m_position;
        }
    }
    // Here m_position equals the source length, since no reader steps over the terminating NUL.
    m_tokens.push_back({m_position, token::kEnd, 0, 0.0, {}});
    return std::move(m_tokens);
}

void Lexer::Add(int32_t kind, size_t length) {
    // The position is recorded before advancing, so it marks the token's first character.
    m_tokens.push_back({m_position, kind, 0, 0.0, {}});
    m_position += length;
}

void Lexer::ReadNumber() {
    const char* start = m_text + m_position;
    const IntegerReading integer = ReadInteger(start);
    const size_t realLength = RealReadingLength(start);
    if (integer.length == 0 && realLength == 0) {
        ReportError(m_build, m_position, "syntax error '%c'", *start);
        ++m_position;
        return;
    }
    // The longer reading wins and a tie goes to the integer. "12" and "017" stay integers (12 and
    // 15), while "1.5" and "1e5" become reals.
    if (realLength > integer.length) {
        m_tokens.push_back({m_position, token::kReal, 0, RealValue({start, realLength}), {}});
        m_position += realLength;
    } else {
        m_tokens.push_back({m_position, token::kInteger, integer.value, 0.0, {}});
        m_position += integer.length;
    }
}

void Lexer::ReadName() {
    const size_t start = m_position;
    while (IsNamePart(m_text[m_position])) {
        ++m_position;
    }
    // The position moves past the whole name, but only its first kMaxNameLength characters are
    // kept and compared. Two names that differ only after that point therefore match the same
    // keyword, object or constant.
    const std::string_view name(m_text + start, std::min(m_position - start, kMaxNameLength));

    for (const KeywordRow& keyword : kKeywords) {
        if (name == keyword.text) {
            m_tokens.push_back({start, keyword.code, 0, 0.0, {}});
            return;
        }
    }
    // An object name becomes an integer token that carries the object's index.
    if (const ObjectLookup object = FindObjectByName(name); object.found) {
        m_tokens.push_back({start, token::kInteger, object.index, 0.0, {}});
        return;
    }
    for (const ConstantRow& constant : kConstants) {
        if (name == constant.name) {
            m_tokens.push_back({start, token::kReal, 0, constant.value, {}});
            return;
        }
    }
    // Anything else becomes an identifier carrying its name, shortened as above.
    m_tokens.push_back({start, token::kIdentifier, 0, 0.0, name});
}

// Punctuation and operators share no character; punctuation, the commoner, is tried first.
bool Lexer::ReadSymbol() {
    return ReadPunctuation() || ReadOperator();
}

bool Lexer::ReadOperator() {
    const char* here = m_text + m_position;
    // For "x<<=1" the scan at "<" stops at the first row, "<<=", and takes three characters.
    // "a+++b" reads "++" and then "+".
    for (const OperatorRow& row : kOperators) {
        // The NUL at the end of the text never matches, so the comparison stays inside it.
        size_t matched = 0;
        while (matched < row.text.size() && here[matched] == row.text[matched]) {
            ++matched;
        }
        if (matched == row.text.size()) {
            Add(row.code, matched);
            return true;
        }
    }
    return false;
}

bool Lexer::ReadPunctuation() {
    int32_t kind = 0;
    switch (m_text[m_position]) {
    case '(':
        kind = token::kOpenParen;
        break;
    case ')':
        kind = token::kCloseParen;
        break;
    case ',':
        kind = token::kComma;
        break;
    case ';':
        kind = token::kSemicolon;
        break;
    case '{':
        kind = token::kOpenBrace;
        break;
    case '}':
        kind = token::kCloseBrace;
        break;
    case ':':
        kind = token::kColon;
        break;
    // Returns false without moving, leaving the character to ReadOperator.
    default:
        return false;
    }
    Add(kind, 1);
    return true;
}

// Blanks from the first "/" up to the line's end; returns where scanning goes on.
size_t BlankLineComment(std::string& source, size_t start) {
    size_t i = start;
    // The line break itself is kept, so the text keeps its lines and every later offset still
    // points at the same character.
    for (; i < source.size() && !IsLineBreak(source[i]); ++i) {
        source[i] = ' ';
    }
    return i;
}

// The search for "*/" starts at the opening "/", so "/*/" is a whole comment.
size_t BlankBlockComment(ScriptBuild& build, size_t start) {
    std::string& source = build.Source();
    for (size_t i = start; i < source.size(); ++i) {
        if (source[i] == '*' && i + 1 < source.size() && source[i + 1] == '/') {
            source[i] = ' ';
            source[i + 1] = ' ';
            return i + 2;
        }
        // Line breaks inside the comment stay, so the lines after it keep their place.
        if (!IsLineBreak(source[i])) {
            source[i] = ' ';
        }
    }
    ReportError(build, source.size(), "unexpected end of file found in comment");
    return source.size();
}

} // namespace

void StripComments(ScriptBuild& build) {
    std::string& source = build.Source();
    size_t i = 0;
    while (i < source.size()) {
        if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = BlankLineComment(source, i);
        } else if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            i = BlankBlockComment(build, i);
        } else {
            ++i;
        }
    }
}

std::vector<ScriptToken> Tokenize(ScriptBuild& build) {
    return Lexer(build).Run();
}

// Linear search by code; a code with no row gives an empty view.
std::string_view OperatorText(int32_t code) {
    for (const OperatorRow& row : kOperators) {
        if (row.code == code) {
            return row.text;
        }
    }
    return {};
}

} // namespace kestrova
