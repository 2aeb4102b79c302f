// The binary interface of the built files, read with readelf: what the host
// libraries export and what every staged module exports, imports and needs.
//
// Each module may import only:
//   mxGetM mxGetN mxGetPr mxCreateDoubleMatrix (required) and mxIsDouble
//   mxIsSparse from libmx.so, mexErrMsgTxt from libmex.so, all at v7.0;
//   malloc and free from libc.so.6;
//   log from libm.so.6 exactly in the modules with a log term, sqrt exactly in
//   the proper variants (name ending in _proper);
//   the weak references of the start-up code (__cxa_finalize, _ITM_*,
//   __gmon_start__).
// It exports exactly mexFunction and mexVersion under the node MEX, lists
// libmat.so as needed without importing from it, and needs no C++ runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/mex_host.h"

namespace {

namespace fs = std::filesystem;

std::string command_output(const std::string &command)
{
    std::string text;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

struct Symbol {
    std::string name;
    std::string version;  // "" when unversioned
    bool defined = false;
    bool weak = false;
    std::string library;  // for an import: the file its version needs come from
};

// The dynamic interface of one ELF file.
struct ElfInterface {
    std::string soname;
    std::vector<std::string> needed;
    std::set<std::string> version_definitions;  // without the base entry (the file name)
    std::map<std::string, std::string> needs_by_file;  // "file:version" entries, for lookup
    std::vector<Symbol> imports, exports;
    bool read = false;
};

ElfInterface read_elf(const std::string &path)
{
    ElfInterface elf;
    const std::string quoted = "'" + path + "'";

    for (std::istringstream d(command_output(MEXSCHUR_READELF " -W -d " + quoted)); d;) {
        std::string line;
        std::getline(d, line);
        const size_t open = line.find('['), close = line.rfind(']');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string value = line.substr(open + 1, close - open - 1);
        if (line.find("(NEEDED)") != std::string::npos) elf.needed.push_back(value);
        if (line.find("(SONAME)") != std::string::npos) elf.soname = value;
    }

    // Version sections: the index of every version an import refers to, and
    // the file that must provide it.
    std::map<std::string, std::string> file_of_index;
    enum { none, definitions, needs } section = none;
    std::string current_file;
    for (std::istringstream v(command_output(MEXSCHUR_READELF " -W -V " + quoted)); v;) {
        std::string line;
        std::getline(v, line);
        if (line.find(".gnu.version_d") != std::string::npos) section = definitions;
        else if (line.find(".gnu.version_r") != std::string::npos) section = needs;
        else if (line.find("section '") != std::string::npos) section = none;
        const std::vector<std::string> w = words(line);
        for (size_t i = 0; i + 1 < w.size(); ++i) {
            if (section == definitions && w[i] == "Name:" && line.find("BASE") == std::string::npos)
                elf.version_definitions.insert(w[i + 1]);
            if (section == needs && w[i] == "File:") current_file = w[i + 1];
            if (section == needs && w[i] == "Name:") {
                for (size_t k = i; k + 1 < w.size(); ++k)
                    if (w[k] == "Version:") file_of_index[w[k + 1]] = current_file;
                elf.needs_by_file[current_file + ":" + w[i + 1]] = current_file;
            }
        }
    }

    //    Num:    Value          Size Type    Bind   Vis      Ndx Name
    //      1: 0000000000000000     0 FUNC    GLOBAL DEFAULT  UND free@GLIBC_2.2.5 (3)
    //     17: 00000000000011a9    58 FUNC    GLOBAL DEFAULT   13 mexFunction@@MEX
    for (std::istringstream s(command_output(MEXSCHUR_READELF " -W --dyn-syms " + quoted)); s;) {
        std::string line;
        std::getline(s, line);
        const std::vector<std::string> w = words(line);
        if (w.size() < 8 || w[0].empty() || w[0].back() != ':' || w[0] == "Num:") continue;
        elf.read = true;
        Symbol sym;
        sym.weak = w[4] == "WEAK";
        sym.defined = w[6] != "UND";
        const std::string &full = w[7];
        const size_t at = full.find('@');
        sym.name = full.substr(0, at);
        if (at != std::string::npos) sym.version = full.substr(full.find_first_not_of('@', at));
        if (w.size() > 8) {
            const std::string index = w[8].substr(1, w[8].size() - 2);  // "(3)"
            if (file_of_index.count(index)) sym.library = file_of_index[index];
        }
        if (!sym.defined) {
            elf.imports.push_back(sym);
        } else if (!(w[6] == "ABS" && elf.version_definitions.count(sym.name))) {
            elf.exports.push_back(sym);  // not the symbol that names a version node
        }
    }
    return elf;
}

bool ends_with(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The Toeplitz functions (toeplitz_*), which link an FFT: checked by the
// ToeplitzModuleLinking tests below.
std::vector<std::string> toeplitz_modules()
{
    std::vector<std::string> names;
    std::istringstream list(MEXSCHUR_TOEPLITZ_MODULES);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

std::vector<std::string> staged_modules()
{
    const std::vector<std::string> toeplitz = toeplitz_modules();
    std::vector<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(MEXSCHUR_STAGE_DIR)) {
        const std::string file = e.path().filename().string();
        if (!e.is_regular_file() || !ends_with(file, MEXSCHUR_MEX_SUFFIX)) continue;
        const std::string name = file.substr(0, file.size() - std::string(MEXSCHUR_MEX_SUFFIX).size());
        if (std::find(toeplitz.begin(), toeplitz.end(), name) == toeplitz.end()) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Where an allowed import comes from, and whether the module must have it.
struct Allowed {
    std::string library;  // "" for the unversioned weak references
    bool required;
    bool weak_only;
};

std::map<std::string, Allowed> allowed_imports(const std::string &module)
{
    const bool log_term =
        module == "gen_terms" || module == "gen_terms_proper" || module == "gen_fastterms";
    const bool proper = ends_with(module, "_proper");
    std::map<std::string, Allowed> allowed = {
        {"mxGetM", {"libmx.so", true, false}},
        {"mxGetN", {"libmx.so", true, false}},
        {"mxGetPr", {"libmx.so", true, false}},
        {"mxCreateDoubleMatrix", {"libmx.so", true, false}},
        {"mxIsDouble", {"libmx.so", false, false}},
        {"mxIsSparse", {"libmx.so", false, false}},
        {"mexErrMsgTxt", {"libmex.so", true, false}},
        {"malloc", {"libc.so.6", true, false}},
        {"free", {"libc.so.6", true, false}},
        {"__cxa_finalize", {"libc.so.6", false, true}},
        {"_ITM_deregisterTMCloneTable", {"", false, true}},
        {"_ITM_registerTMCloneTable", {"", false, true}},
        {"__gmon_start__", {"", false, true}},
    };
    if (log_term) allowed["log"] = {"libm.so.6", true, false};
    if (proper) allowed["sqrt"] = {"libm.so.6", true, false};
    return allowed;
}

TEST(HostLibraryLinking, ExportEverythingUnderV70)
{
    const std::map<std::string, std::vector<std::string>> api = {
        {"mx",
         {"mxGetM", "mxGetN", "mxGetPr", "mxCreateDoubleMatrix", "mxIsDouble", "mxIsSparse",
          "mxIsComplex"}},
        {"mex", {"mexErrMsgTxt"}},
        {"mat", {"matOpen", "matClose"}},
    };
    for (const auto &[lib, functions] : api) {
        const std::string file = "lib" + lib + ".so";
        SCOPED_TRACE(file);
        const ElfInterface elf = read_elf(std::string(MEXSCHUR_STAGE_DIR) + "/" + file);
        ASSERT_TRUE(elf.read) << "readelf found no dynamic symbols";
        EXPECT_EQ(elf.soname, file);
        EXPECT_EQ(elf.version_definitions, std::set<std::string>{"v7.0"});
        std::set<std::string> exported;
        for (const Symbol &s : elf.exports) {
            EXPECT_EQ(s.version, "v7.0") << s.name << " is exported outside v7.0";
            exported.insert(s.name);
        }
        for (const std::string &f : functions) EXPECT_TRUE(exported.count(f)) << f << " missing";
        for (const std::string &n : elf.needed)
            EXPECT_EQ(n.find("libstdc++"), std::string::npos) << "needs " << n;
    }
}

TEST(ModuleLinking, FoundInTheStageFolder)
{
    const std::vector<std::string> names = staged_modules();
    for (const char *name : {"gen_terms", "gen_terms_proper"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

// A staged module exports mexFunction and mexVersion, both under the node MEX,
// and nothing else, and its mexVersion gives the version tag.
void expect_entry_points_under_mex(const std::string &path)
{
    const ElfInterface elf = read_elf(path);
    ASSERT_TRUE(elf.read) << "readelf found no dynamic symbols";
    EXPECT_EQ(elf.version_definitions, std::set<std::string>{"MEX"});
    std::set<std::string> exported;
    for (const Symbol &s : elf.exports) {
        EXPECT_EQ(s.version, "MEX") << s.name << " is exported outside MEX";
        exported.insert(s.name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"mexFunction", "mexVersion"}));
    EXPECT_EQ(mexhost::Module::load(path).version(), "MATLAB R14 native");
}

TEST(ModuleLinking, ExportOnlyTheEntryPointsUnderMex)
{
    for (const std::string &name : staged_modules()) {
        SCOPED_TRACE(name);
        const std::string path = mexhost::module_path(name);
        expect_entry_points_under_mex(path);
    }
}

TEST(ModuleLinking, ImportOnlyTheHostApiAndTheirMathFunctions)
{
    for (const std::string &name : staged_modules()) {
        SCOPED_TRACE(name);
        const ElfInterface elf = read_elf(mexhost::module_path(name));
        ASSERT_TRUE(elf.read) << "readelf found no dynamic symbols";
        std::map<std::string, Allowed> allowed = allowed_imports(name);
        std::set<std::string> seen;
        for (const Symbol &s : elf.imports) {
            const auto it = allowed.find(s.name);
            if (it == allowed.end()) {
                ADD_FAILURE() << "imports " << s.name << (s.version.empty() ? "" : "@" + s.version)
                              << (s.library.empty() ? "" : " from " + s.library);
                continue;
            }
            seen.insert(s.name);
            const Allowed &a = it->second;
            EXPECT_TRUE(s.weak || !a.weak_only) << s.name << " must be a weak reference";
            EXPECT_EQ(s.library, a.library) << s.name << " comes from the wrong library";
            const bool host_api = a.library == "libmx.so" || a.library == "libmex.so";
            EXPECT_TRUE(!host_api || s.version == "v7.0") << s.name << "@" << s.version;
        }
        for (const auto &[function, a] : allowed)
            EXPECT_TRUE(!a.required || seen.count(function)) << function << " is not imported";
    }
}

TEST(ModuleLinking, NeedTheHostLibrariesAndNoCxxRuntime)
{
    for (const std::string &name : staged_modules()) {
        SCOPED_TRACE(name);
        const ElfInterface elf = read_elf(mexhost::module_path(name));
        const std::set<std::string> needed(elf.needed.begin(), elf.needed.end());
        for (const char *host : {"libmx.so", "libmex.so", "libmat.so", "libc.so.6"})
            EXPECT_TRUE(needed.count(host)) << host << " is not needed";
        const bool uses_libm = allowed_imports(name).count("log") + allowed_imports(name).count("sqrt");
        EXPECT_EQ(needed.count("libm.so.6") != 0, uses_libm) << "libm.so.6";
        for (const std::string &n : needed) {
            EXPECT_TRUE(n == "libmx.so" || n == "libmex.so" || n == "libmat.so" ||
                        n == "libc.so.6" || n == "libm.so.6")
                << "needs " << n;
        }
        // libmat is needed, but nothing is taken from it.
        for (const auto &[entry, file] : elf.needs_by_file)
            EXPECT_NE(file, "libmat.so") << "a version of libmat.so is needed: " << entry;
        for (const Symbol &s : elf.imports) EXPECT_NE(s.library, "libmat.so") << s.name;
    }
}

// The modules on the FFT (the Toeplitz functions and the layers' MEX
// functions): the same entry points and host imports as the twelve, and
// mxIsComplex where they refuse complex inputs; besides, anything of the C and
// math libraries (FFTW's static archive, linked in, takes memalign, qsort,
// stdio and sincos from them), and from no other library: no libfftw3.so, no
// C++ run-time.
TEST(ToeplitzModuleLinking, StagedExportingOnlyTheEntryPointsUnderMex)
{
    ASSERT_FALSE(toeplitz_modules().empty());
    for (const std::string &name : toeplitz_modules()) {
        SCOPED_TRACE(name);
        const std::string path = mexhost::module_path(name);
        ASSERT_TRUE(fs::exists(path)) << path;
        expect_entry_points_under_mex(path);
    }
}

TEST(ToeplitzModuleLinking, ImportOnlyTheHostApiAndTheCLibraries)
{
    for (const std::string &name : toeplitz_modules()) {
        SCOPED_TRACE(name);
        const ElfInterface elf = read_elf(mexhost::module_path(name));
        ASSERT_TRUE(elf.read) << "readelf found no dynamic symbols";
        std::map<std::string, Allowed> host = allowed_imports(name);
        host["mxIsComplex"] = {"libmx.so", true, false};
        std::set<std::string> seen;
        for (const Symbol &s : elf.imports) {
            seen.insert(s.name);
            const auto it = host.find(s.name);
            if (it != host.end()) {
                EXPECT_EQ(s.library, it->second.library) << s.name << " comes from the wrong library";
                const bool host_api = it->second.library == "libmx.so" || it->second.library == "libmex.so";
                EXPECT_TRUE(!host_api || s.version == "v7.0") << s.name << "@" << s.version;
                continue;
            }
            EXPECT_TRUE(s.library == "libc.so.6" || s.library == "libm.so.6")
                << "imports " << s.name << (s.version.empty() ? "" : "@" + s.version)
                << (s.library.empty() ? " from no versioned library" : " from " + s.library);
        }
        for (const char *f : {"mxGetM", "mxGetN", "mxGetPr", "mxCreateDoubleMatrix", "mexErrMsgTxt",
                              "malloc", "free", "log"})
            EXPECT_TRUE(seen.count(f)) << f << " is not imported";
        // The functions of a Toeplitz matrix refuse complex inputs themselves;
        // the layers' MEX functions get inputs their .m faces have checked.
        if (name.rfind("toeplitz_", 0) == 0) {
            EXPECT_TRUE(seen.count("mxIsComplex")) << "mxIsComplex is not imported";
        }
        const std::set<std::string> needed(elf.needed.begin(), elf.needed.end());
        for (const char *lib : {"libmx.so", "libmex.so", "libmat.so", "libc.so.6", "libm.so.6"})
            EXPECT_TRUE(needed.count(lib)) << lib << " is not needed";
        for (const std::string &n : needed)
            EXPECT_TRUE(n == "libmx.so" || n == "libmex.so" || n == "libmat.so" || n == "libc.so.6" ||
                        n == "libm.so.6")
                << "needs " << n;
    }
}

}  // namespace
