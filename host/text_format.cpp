/*
 * Reads and writes matrices as text. On the way in, LineReader hands out the words of each line
 * that has content, parse_header takes the sizes and class words, and parse_rows fills the real
 * part and then, for a complex matrix, the imaginary one. On the way out, write_text produces the
 * same form, so its output can be parsed again, and write_matlab produces an assignment statement.
 * Files list numbers row by row while Matrix stores them by column, so both directions index with
 * r + c * rows.
 */
#include "text_format.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>

namespace mexhost {

namespace {

// The next line with content, comments and surrounding blanks removed.
class LineReader {
public:
    // Keeps references to the stream and the source name, so both must outlive the reader.
    LineReader(std::istream &in, const std::string &source) : in_(in), source_(source) {}

    bool next(std::vector<std::string> &tokens)
    {
        std::string line;
        while (std::getline(in_, line)) {
            // Counts blank and comment lines too, so that the number in an error message matches
            // the line in the file.
            ++number_;
            const size_t hash = line.find('#');
            if (hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            tokens.clear();
            for (std::string w; words >> w;) tokens.push_back(w);
            if (!tokens.empty()) return true;
        }
        return false;
    }

    [[noreturn]] void fail(const std::string &what) const
    {
        throw FormatError(source_ + ":" + std::to_string(number_) + ": " + what);
    }

    // For input that stops too early: no line is at fault, so the message carries only the source
    // name.
    [[noreturn]] void fail_at_end(const std::string &what) const
    {
        throw FormatError(source_ + ": " + what);
    }

private:
    std::istream &in_;
    const std::string &source_;
    int number_ = 0;
};

// Ten characters are enough for INT_MAX (2147483647) and keep v far inside long long, so the range
// test after the loop is reliable. "3000000000" passes the length test but is refused there.
bool parse_count(const std::string &word, int &count)
{
    if (word.empty() || word.size() > 10) return false;
    long long v = 0;
    for (char ch : word) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
    }
    if (v > INT_MAX) return false;
    count = static_cast<int>(v);
    return true;
}

// The whole word must be consumed: "1.5x" stops at the x and is refused. strtod also reads the
// NaN, Inf and -Inf that format_number writes.
bool parse_number(const std::string &word, double &value)
{
    const char *text = word.c_str();
    char *end = nullptr;
    value = std::strtod(text, &end);
    // Overflow gives +-HUGE_VAL (Inf) and underflow a denormal or 0, as a
    // decimal literal does; only a text that is not a number is refused.
    return end != text && *end == '\0';
}

void parse_header(const LineReader &lines, const std::vector<std::string> &tokens, Matrix &m)
{
    if (tokens.size() < 2 || !parse_count(tokens[0], m.rows) || !parse_count(tokens[1], m.cols))
        lines.fail("expected a header \"rows cols [class words]\"");
    // A separate flag is needed because double is also the default: "2 2 double single" could not
    // be told from "2 2 single" by looking at element_class. sparse and complex may stand anywhere
    // among the words.
    bool class_given = false;
    for (size_t i = 2; i < tokens.size(); ++i) {
        const std::string &w = tokens[i];
        ElementClass c = ElementClass::double_;
        if (w == "sparse") {
            m.sparse = true;
            continue;
        }
        if (w == "complex") {
            m.complex = true;
            continue;
        }
        if (w == "double") c = ElementClass::double_;
        else if (w == "single") c = ElementClass::single;
        else if (w == "int32") c = ElementClass::int32;
        else if (w == "logical") c = ElementClass::logical;
        else lines.fail("unknown word \"" + w + "\" in the header (expected double, single, "
                        "int32, logical, sparse or complex)");
        if (class_given) lines.fail("more than one class in the header");
        class_given = true;
        m.element_class = c;
    }
}

// Each row must be on a line of its own with exactly cols numbers. In a 3 x 2 matrix the second
// number of the second line goes to index 1 + 1 * 3 = 4.
void parse_rows(LineReader &lines, Matrix &m, std::vector<double> &part, const char *what)
{
    part.assign(m.size(), 0.0);
    // A row without numbers would be a blank line, which the reader skips. Without this return a 3
    // x 0 matrix would take the next three lines with content as its rows.
    if (m.cols == 0) return;
    std::vector<std::string> tokens;
    for (int r = 0; r < m.rows; ++r) {
        if (!lines.next(tokens))
            lines.fail_at_end("the " + std::string(what) + " of a " + std::to_string(m.rows) +
                              " x " + std::to_string(m.cols) + " matrix ends after " +
                              std::to_string(r) + " of its rows");
        if (static_cast<int>(tokens.size()) != m.cols)
            lines.fail("expected " + std::to_string(m.cols) + " numbers, found " +
                       std::to_string(tokens.size()));
        for (int c = 0; c < m.cols; ++c) {
            double v = 0.0;
            if (!parse_number(tokens[c], v)) lines.fail("\"" + tokens[c] + "\" is not a number");
            part[r + static_cast<size_t>(c) * m.rows] = v;
        }
    }
}

// Leaves out double, the default, and uses the words parse_header understands: a sparse int32
// matrix gives " int32 sparse".
std::string header_words(const Matrix &m)
{
    std::string words;
    if (m.element_class != ElementClass::double_) words += std::string(" ") + class_name(m.element_class);
    if (m.sparse) words += " sparse";
    if (m.complex) words += " complex";
    return words;
}

void write_rows(std::ostream &out, const Matrix &m, const std::vector<double> &part)
{
    // Matches parse_rows, which expects no lines for a matrix without columns.
    if (m.cols == 0) return;
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c)
            out << (c ? " " : "") << format_number(part[r + static_cast<size_t>(c) * m.rows]);
        out << '\n';
    }
}

// Rows are separated by semicolons, so the column-major values 1, 3, 2, 4 of a 2 x 2 matrix give
// "[1 2; 3 4]".
std::string matlab_literal(const Matrix &m, const std::vector<double> &part)
{
    // An empty pair of brackets would mean 0 x 0 in MATLAB; zeros(0, 3) keeps the other dimension.
    if (m.size() == 0)
        return "zeros(" + std::to_string(m.rows) + ", " + std::to_string(m.cols) + ")";
    std::string text = "[";
    for (int r = 0; r < m.rows; ++r) {
        if (r) text += "; ";
        for (int c = 0; c < m.cols; ++c) {
            if (c) text += " ";
            text += format_number(part[r + static_cast<size_t>(c) * m.rows]);
        }
    }
    return text + "]";
}

}  // namespace

// Reads matrices back to back until the input ends; the header tells how many lines belong to
// each, so no separator is needed. Input without content gives an empty list.
std::vector<Matrix> read_matrices(std::istream &in, const std::string &source)
{
    LineReader lines(in, source);
    std::vector<Matrix> matrices;
    std::vector<std::string> tokens;
    while (lines.next(tokens)) {
        Matrix m;
        parse_header(lines, tokens, m);
        parse_rows(lines, m, m.data, "real part");
        if (m.complex) parse_rows(lines, m, m.imag, "imaginary part");
        matrices.push_back(std::move(m));
    }
    return matrices;
}

// Reads the whole input first, so that extra matrices are reported rather than ignored.
Matrix read_matrix(std::istream &in, const std::string &source)
{
    std::vector<Matrix> all = read_matrices(in, source);
    if (all.size() != 1)
        throw FormatError(source + ": expected one matrix, found " + std::to_string(all.size()));
    return std::move(all.front());
}

// NaN and infinities are spelled out because printf writes them in lower case, which MATLAB's NaN
// and Inf are not. Seventeen significant digits identify any double.
std::string format_number(double value)
{
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Inf" : "-Inf";
    // The longest result, such as -1.7976931348623157e+308, has 24 characters and fits with its
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void write_text(std::ostream &out, const Matrix &m, const std::string &title)
{
    if (!title.empty()) out << "# " << title << '\n';
    out << m.rows << ' ' << m.cols << header_words(m) << '\n';
    write_rows(out, m, m.data);
    if (m.complex) write_rows(out, m, m.imag);
}

// Wraps the value from the inside out: complex, then class, then sparse. A sparse double 1 x 1
// matrix holding 2 named r1 is written as "r1 = sparse([2]);".
void write_matlab(std::ostream &out, const Matrix &m, const std::string &name)
{
    std::string value = matlab_literal(m, m.data);
    // complex() keeps the value complex even when all imaginary parts are zero, which a sum with
    // an imaginary term would not.
    if (m.complex) value = "complex(" + value + ", " + matlab_literal(m, m.imag) + ")";
    if (m.element_class != ElementClass::double_)
        value = std::string(class_name(m.element_class)) + "(" + value + ")";
    if (m.sparse) value = "sparse(" + value + ")";
    out << name << " = " << value << ";\n";
}

}  // namespace mexhost
