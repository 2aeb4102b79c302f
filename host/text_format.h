// The plain text form of matrices that mexcall reads and prints.
//
//   # comment lines (and anything after a '#') are ignored, as are blank lines
//   3 2                 header: rows cols [class words]
//   1.5  -2             then `rows` lines of `cols` numbers each
//   NaN  Inf
//   -Inf 0x1p-3
//
// Class words after the sizes: one of double (the default), single, int32,
// logical; and any of sparse, complex. A complex matrix has its real rows
// followed by as many rows of its imaginary part. With rows or cols 0 no
// number lines follow. Numbers are what strtod reads (NaN, Inf, -Inf, hex
// floats too). A stream may hold several matrices one after another.
// Numbers are printed with %.17g, so every double reads back to the same bits
// (NaN prints as NaN, without sign or payload).
#ifndef MEXSCHUR_HOST_TEXT_FORMAT_H
#define MEXSCHUR_HOST_TEXT_FORMAT_H

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "mex_host.h"

namespace mexhost {

// A text that is not in the form above; the message names source and line.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every matrix in the stream. `source` names it in error messages.
std::vector<Matrix> read_matrices(std::istream &in, const std::string &source);
// The one matrix in the stream; more or none is an error.
Matrix read_matrix(std::istream &in, const std::string &source);

// %.17g, or NaN, Inf, -Inf.
std::string format_number(double value);

// The matrix in the text form, after a comment line "# <title>" if title is not empty.
void write_text(std::ostream &out, const Matrix &m, const std::string &title);
// The matrix as a MATLAB/Octave assignment `name = [...];` that gives the same bits.
void write_matlab(std::ostream &out, const Matrix &m, const std::string &name);

}  // namespace mexhost

#endif
