// mexcall, run as a user runs it: module and input files in, results or an
// error message and a non-zero exit status out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/mex_host.h"
#include "host/text_format.h"

namespace {

struct Outcome {
    // Exit status of the command, or -1 when the shell that ran it did not exit normally.
    int status;
    std::string out, err;
};

// Gives "" for a file that cannot be opened as well as for an empty one, so a missing output file
// looks like no output.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every test gets a fresh directory, which holds its input files and the captured output of its
// runs.
class Mexcall : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/mexcall_test_XXXXXX";
        // On failure the test body is skipped, but TearDown still runs, with dir empty.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string file(const std::string &name, const std::string &text) const
    {
        const std::string path = dir + "/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a command. A second call with the same name
        // replaces the text.
        std::ofstream(path) << text;
        return path;
    }

    // Runs mexcall with the arguments (shell words) and optional standard input.
    Outcome run(const std::string &arguments, const std::string &input = "") const
    {
        // Written even when input is empty, so that a read of standard input meets end of file
        // instead of waiting on the terminal.
        const std::string in = file("stdin.txt", input);
        // The arguments go to the shell unquoted so that it splits them into words; callers put
        // their own single quotes around paths.
        const std::string command = std::string("'") + MEXCALL_PATH + "' " + arguments + " <'" +
                                    in + "' >'" + dir + "/out.txt' 2>'" + dir + "/err.txt'";
        const int raw = std::system(command.c_str());
        // system returns a wait status, not the exit status: on Linux, exit 2 arrives as 512 and
        // WEXITSTATUS turns it back into 2. The texts are copied out here because the next run in
        // the same test overwrites both files.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir + "/out.txt"),
                read_file(dir + "/err.txt")};
    }

    std::string dir;
};

const char generator_text[] =
    "# generator of a 6 x 6 matrix, 2 columns\n"
    "6 2\n"
    "3 0.5\n0.2 0.1\n-0.4 0.3\n0.1 -0.2\n0.7 0.05\n-0.3 0.6\n";
// The NaN makes the results a test of more than ordinary numbers.
const char vector_text[] = "6 1\n1\n-2\nNaN\n0\n0\n0\n";

// The printed results read back to exactly what the host returns directly.
TEST_F(Mexcall, PrintsTheResultsOfACallBitForBit)
{
    const std::string g = file("G.txt", generator_text), b = file("b.txt", vector_text);
    const std::string module = mexhost::module_path("gen_terms");
    const Outcome r = run("--nlhs 8 '" + module + "' '" + g + "' '" + b + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // The direct call parses the same texts with the same reader, so both calls start from
    // identical doubles and a difference must come from mexcall or from printing.
    std::istringstream gi(generator_text), bi(vector_text);
    const mexhost::CallResult direct = mexhost::Module::load(module).call(
        8, {mexhost::read_matrix(gi, "G"), mexhost::read_matrix(bi, "b")});
    ASSERT_TRUE(direct.ok) << direct.error;
    std::istringstream printed(r.out);
    const std::vector<mexhost::Matrix> back = mexhost::read_matrices(printed, "stdout");
    ASSERT_EQ(back.size(), 8u) << r.out;
    for (size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(back[i].rows, direct.outputs[i].rows) << i;
        ASSERT_EQ(back[i].cols, 1) << i;
        for (size_t e = 0; e < back[i].data.size(); ++e) {
            // Bytes are compared because == would reject equal NaNs and accept -0 for +0.
            const double x = back[i].data[e], y = direct.outputs[i].data[e];
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "result " << i + 1 << " element " << e;
        }
    }
    // Headings count results from 1, so the last of eight is 8. The reader skips these lines as
    // comments.
    EXPECT_NE(r.out.find("# result 8\n"), std::string::npos);
}

// Standard input as an input file, nlhs = 0, and MATLAB output.
TEST_F(Mexcall, StandardInputAndMatlabFormat)
{
    const std::string b = file("b.txt", "6 1\n1\n0\n0\n0\n0\n0\n");
    // The "-" stands in the place of the first input, so the generator comes from standard input
    // and b from its file. With --nlhs 0 one result is still printed: r1 is expected and r2 must
    // be absent.
    const Outcome r = run("--nlhs 0 --format matlab '" + mexhost::module_path("gen_terms") + "' - '" +
                          b + "'",
                      generator_text);
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can match only at the very start, so nothing may be printed before the
    // assignment.
    EXPECT_EQ(r.out.rfind("r1 = [", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("r2"), std::string::npos) << r.out;
}

TEST_F(Mexcall, ModuleErrorsGoToStandardErrorWithStatus1)
{
    const std::string g = file("G.txt", generator_text);
    const std::string module = mexhost::module_path("gen_terms");
    Outcome r = run("'" + module + "' '" + g + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "error: gen_terms: Two inputs required.\n");
    // G is passed twice just to satisfy the input count, so that the call gets as far as the check
    // on outputs; 9 is one more than the 8 results requested in the first test.
    r = run("--nlhs 9 '" + module + "' '" + g + "' '" + g + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: gen_terms: Too many  output arguments\n");
}

TEST_F(Mexcall, UsageFilesAndLoadingProblemsGiveStatus2)
{
    const std::string module = mexhost::module_path("gen_terms");
    const std::string bad = file("bad.txt", "2 2\n1 2\n3 x\n");
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"", "no module file given"},
        {"--nlhs", "--nlhs needs a count"},
        {"--nlhs -1 '" + module + "'", "--nlhs needs a count"},
        {"--format xml '" + module + "'", "unknown format \"xml\""},
        {"--bogus '" + module + "'", "unknown option \"--bogus\""},
        {"'" + module + "' '" + dir + "/missing.txt'", "cannot open " + dir + "/missing.txt"},
        {"'" + module + "' '" + bad + "'", bad + ":3: \"x\" is not a number"},
        {"'" + dir + "/none.mexa64'", "cannot load"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome r = run(c.arguments);
        // Status 2 sets these failures apart from errors raised by the module itself, which give
        // 1.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Asking for help succeeds and prints to standard output, whereas running without arguments is
    // an error with status 2.
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: mexcall"), std::string::npos);
}

}  // namespace
