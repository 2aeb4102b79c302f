// The text form of matrices that mexcall reads and prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "host/text_format.h"

namespace {

using mexhost::ElementClass;
using mexhost::Matrix;

// The name "case" is what the reader puts before the line number in its messages, as in "case:3:
// ...".
std::vector<Matrix> parse(const std::string &text)
{
    std::istringstream in(text);
    return mexhost::read_matrices(in, "case");
}

// Returns "" when the text is accepted. No expected message is found in "", so malformed text that
// parses by mistake fails the test. Exceptions of other types pass through to the test framework.
std::string parse_error(const std::string &text)
{
    try {
        parse(text);
    } catch (const mexhost::FormatError &e) {
        return e.what();
    }
    return "";
}

// Tells -0 from +0 and lets a NaN equal itself, unlike ==.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(TextFormat, ReadsRowsIntoColumnMajorData)
{
    // Covers comments on their own line, after the sizes and between rows, a blank line, leading
    // spaces, and a tab as separator.
    const std::vector<Matrix> m = parse(
        "# a comment\n"
        "\n"
        "  2 3   # sizes\n"
        "1 2 3\n"
        "   # between rows\n"
        "4\t5 6e-1\n");
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].rows, 2);
    EXPECT_EQ(m[0].cols, 3);
    // A header with sizes alone means a real, full matrix of doubles.
    EXPECT_EQ(m[0].element_class, ElementClass::double_);
    EXPECT_FALSE(m[0].complex);
    EXPECT_FALSE(m[0].sparse);
    // Entry (r, c), counted from 0, sits at data[r + 2 * c]: the 4 at (1, 0) is at index 1, and
    // the 0.6 at (1, 2) is at index 5.
    EXPECT_EQ(m[0].data, (std::vector<double>{1, 4, 2, 5, 3, 0.6}));
}

TEST(TextFormat, SpecialValuesClassesAndSeveralMatrices)
{
    // An empty matrix has no row lines, so the line after "0 3" is already the next header. The
    // last header asks for three rows of no numbers, and the text may end right there.
    const std::vector<Matrix> m = parse(
        "1 4\nNaN Inf -Inf 0x1p-1074\n"
        "2 1 int32 sparse\n7\n-8\n"
        "1 2 complex\n1 2\n-3 4\n"
        "0 3\n"
        "3 0 logical\n");
    ASSERT_EQ(m.size(), 5u);
    EXPECT_TRUE(std::isnan(m[0].data[0]));
    EXPECT_EQ(m[0].data[1], std::numeric_limits<double>::infinity());
    EXPECT_EQ(m[0].data[2], -std::numeric_limits<double>::infinity());
    // 0x1p-1074 is the smallest subnormal double; the hexadecimal form states it exactly.
    EXPECT_EQ(m[0].data[3], std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(m[1].element_class, ElementClass::int32);
    EXPECT_TRUE(m[1].sparse);
    EXPECT_EQ(m[1].data, (std::vector<double>{7, -8}));
    EXPECT_TRUE(m[2].complex);
    // All rows of the real part come first, then all rows of the imaginary part, each part with
    // the full size of the matrix.
    EXPECT_EQ(m[2].data, (std::vector<double>{1, 2}));
    EXPECT_EQ(m[2].imag, (std::vector<double>{-3, 4}));
    EXPECT_EQ(m[3].size(), 0u);
    EXPECT_EQ(m[3].cols, 3);
    EXPECT_EQ(m[4].rows, 3);
    EXPECT_EQ(m[4].element_class, ElementClass::logical);
}

TEST(TextFormat, RefusesMalformedTextWithItsLine)
{
    const struct {
        const char *text, *message;
    } cases[] = {
        {"2\n1\n", "case:1: expected a header"},
        {"x 2\n", "case:1: expected a header"},
        {"-1 2\n", "case:1: expected a header"},
        {"99999999999 1\n", "case:1: expected a header"},
        {"1 1 double int32\n1\n", "case:1: more than one class"},
        {"1 1 quaternion\n1\n", "case:1: unknown word \"quaternion\""},
        {"2 2\n1 2\n3\n", "case:3: expected 2 numbers, found 1"},
        {"1 2\n1 2 3\n", "case:2: expected 2 numbers, found 3"},
        {"1 2\n1 2,\n", "case:2: \"2,\" is not a number"},
        {"1 1\none\n", "case:2: \"one\" is not a number"},
        {"3 1\n1\n2\n", "ends after 2 of its rows"},
        {"1 1 complex\n1\n", "imaginary part of a 1 x 1 matrix ends after 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(parse_error(c.text).find(c.message), std::string::npos) << parse_error(c.text);
    }
    // read_matrix wants exactly one matrix, so two matrices and a text with only a comment both
    // throw.
    std::istringstream two("1 1\n1\n1 1\n2\n");
    EXPECT_THROW(mexhost::read_matrix(two, "two"), mexhost::FormatError);
    std::istringstream none("# nothing\n");
    EXPECT_THROW(mexhost::read_matrix(none, "none"), mexhost::FormatError);
}

// What is printed reads back to the same bits, for every kind of double.
TEST(TextFormat, PrintedNumbersReadBackBitForBit)
{
    // These are values that short decimal output would lose: 1/3 needs up to 17 significant
    // digits, and nextafter(1, 2) differs from 1 only in the last bit.
    const double values[] = {0.1,
                             -0.0,
                             1.0 / 3.0,
                             std::nextafter(1.0, 2.0),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -123456789.125e-300,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    const int count = sizeof values / sizeof values[0];
    // The ten values fill a 2 x 5 matrix. Keep their number even, or count / 2 drops one and the
    // sizes no longer match the data.
    Matrix m = mexhost::double_matrix(2, count / 2, std::vector<double>(values, values + count));
    m.complex = true;
    // The imaginary part needs as many elements as the real part, since both are compared over the
    // same indices.
    m.imag.assign(values, values + count);
    std::ostringstream out;
    mexhost::write_text(out, m, "title");
    const std::vector<Matrix> back = parse(out.str());
    ASSERT_EQ(back.size(), 1u) << out.str();
    EXPECT_TRUE(back[0].complex);
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(same_bits(back[0].data[i], m.data[i])) << out.str();
        EXPECT_TRUE(same_bits(back[0].imag[i], m.imag[i])) << out.str();
    }
    // NaN is checked by its text and kept out of the table above.
    EXPECT_EQ(mexhost::format_number(std::nan("")), "NaN");
    EXPECT_EQ(mexhost::format_number(-0.0), "-0");
}

TEST(TextFormat, MatlabAssignments)
{
    std::ostringstream out;
    // The expected text lists entries row by row, with ";" between rows, although the matrix
    // stores them by column.
    mexhost::write_matlab(out, mexhost::from_rows({{1, -std::numeric_limits<double>::infinity()},
                                                   {0.5, std::nan("")}}),
                          "r1");
    // Without elements there is nothing to put in brackets, so the sizes are written through zeros
    // to keep the 0 x 1 shape.
    mexhost::write_matlab(out, mexhost::zeros(0, 1), "r2");
    Matrix i = mexhost::column({3});
    // Only the class changes; the value stays stored as a double, and the class shows up as the
    // int32(...) around the brackets.
    i.element_class = ElementClass::int32;
    mexhost::write_matlab(out, i, "r3");
    EXPECT_EQ(out.str(), "r1 = [1 -Inf; 0.5 NaN];\nr2 = zeros(0, 1);\nr3 = int32([3]);\n");
}

}  // namespace
