// mexcall: calls a MEX module by file name on matrices read from text files
// and prints its results, for users and tests without MATLAB.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "mex_host.h"
#include "text_format.h"

namespace {

const char usage[] =
    "usage: mexcall [--nlhs K] [--format text|matlab] <module-file> <input-file>...\n"
    "\n"
    "Loads the MEX module <module-file> (e.g. gen_terms.mexa64) by file name, calls\n"
    "its mexFunction with one input per <input-file> (\"-\" reads standard input)\n"
    "and K results asked for (default 1; 0 is allowed, as when MATLAB calls a\n"
    "function without assigning its result), and prints the results it returns.\n"
    "\n"
    "Input files hold one matrix in this text form:\n"
    "  # comment lines (and anything after '#') and blank lines are ignored\n"
    "  3 2                    header: rows cols [class words]\n"
    "  1.5 -2                 then rows lines of cols numbers each\n"
    "  NaN Inf\n"
    "  -Inf 1e-300\n"
    "Class words: double (the default), single, int32, logical; sparse; complex\n"
    "(the imaginary rows follow the real ones). With rows or cols 0 no number\n"
    "lines follow.\n"
    "\n"
    "--format text    (default) each result in the same text form, after a\n"
    "                 comment line \"# result i\"; it can be read back as input\n"
    "--format matlab  each result as a MATLAB/Octave assignment r1 = [...];\n"
    "Numbers are printed with %.17g, so they read back to the same doubles.\n"
    "\n"
    "Exit status: 0 success; 1 the module reported an error (its message is on\n"
    "standard error as \"error: <module>: <message>\"); 2 bad usage, an unreadable\n"
    "input file or a module that cannot be loaded.\n";

// Returns the exit status, so main can report bad usage and leave in one statement.
int fail_usage(const std::string &why)
{
    std::cerr << "mexcall: " << why << "\n\n" << usage;
    return 2;
}

// Accepts decimal digits only, so a sign, a blank or an empty text is refused. nlhs is written
// only on success.
bool parse_nlhs(const char *text, int &nlhs)
{
    // Nine digits at most keep v within 999999999, which fits an int, so the loop below cannot
    // overflow.
    if (!*text || std::strlen(text) > 9) return false;
    int v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    nlhs = v;
    return true;
}

}  // namespace

// One index i walks the arguments in three stages: options, then the module file, then the input
// files. Options count only before the module file; after it, "--nlhs" would be taken as an input
// file name.
int main(int argc, char **argv)
{
    int nlhs = 1;
    std::string format = "text";
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << usage;
            return 0;
        } else if (arg == "--nlhs") {
            if (i + 1 >= argc || !parse_nlhs(argv[i + 1], nlhs))
                return fail_usage("--nlhs needs a count of 0 or more");
            // Steps over the count, which the loop would otherwise take for the module file.
            ++i;
        } else if (arg == "--format") {
            if (i + 1 >= argc) return fail_usage("--format needs text or matlab");
            format = argv[++i];
            if (format != "text" && format != "matlab")
                return fail_usage("unknown format \"" + format + "\"");
        } else if (arg == "--") {
            // Steps past "--" itself, so that the next argument is the module file even when it
            // begins with a dash.
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return fail_usage("unknown option \"" + arg + "\"");
        } else {
            break;
        }
    }
    if (i >= argc) return fail_usage("no module file given");
    const std::string module_file = argv[i++];

    try {
        std::vector<mexhost::Matrix> inputs;
        for (; i < argc; ++i) {
            const std::string file = argv[i];
            // Inputs keep their order on the command line, which is the order the module sees them
            // in prhs.
            if (file == "-") {
                inputs.push_back(mexhost::read_matrix(std::cin, "<stdin>"));
                continue;
            }
            std::ifstream in(file);
            if (!in) {
                std::cerr << "mexcall: cannot open " << file << ": " << std::strerror(errno) << '\n';
                return 2;
            }
            inputs.push_back(mexhost::read_matrix(in, file));
        }

        // Loaded only after every input has been read, so an unreadable or malformed file ends the
        // program before any module code runs.
        const mexhost::Module module = mexhost::Module::load(module_file);
        const mexhost::CallResult result = module.call(nlhs, inputs);
        // Status 1 covers every failed call, including an input that could not be passed and a
        // result the module left unassigned, not only mexErrMsgTxt.
        if (!result.ok) {
            std::cerr << "error: " << module.name() << ": " << result.error << '\n';
            return 1;
        }
        for (size_t r = 0; r < result.outputs.size(); ++r) {
            const std::string number = std::to_string(r + 1);
            if (format == "matlab") {
                mexhost::write_matlab(std::cout, result.outputs[r], "r" + number);
            } else {
                // A blank line between results, none before the first; the text reader skips it.
                if (r) std::cout << '\n';
                mexhost::write_text(std::cout, result.outputs[r], "result " + number);
            }
        }
        // Output may still sit in the buffer, so a write error such as a full disk can show up
        // only at the flush. Testing the stream afterwards turns that into status 2 instead of a
        // false success.
        std::cout.flush();
        return std::cout ? 0 : 2;
    } catch (const std::exception &e) {
        // Load failures arrive here as LoadError and share status 2 with the other problems that
        // keep the module from being called.
        std::cerr << "mexcall: " << e.what() << '\n';
        return 2;
    }
}
