#include "dynamic_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mexhost {

#if defined(_WIN32)

namespace {

std::string last_error_text()
{
    const DWORD code = GetLastError();
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message;
}

}  // namespace

DynamicLibrary::DynamicLibrary(const std::string &path)
{
    // With a full path and LOAD_WITH_ALTERED_SEARCH_PATH, the DLLs the module
    // needs (libmx.dll, libmex.dll, libmat.dll) are searched for in the
    // module's own folder first, as with $ORIGIN on Linux.
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        error_ = path + ": " + last_error_text();
        return;
    }
    handle_ = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle_) error_ = path + ": " + last_error_text();
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void *DynamicLibrary::symbol(const char *name) const
{
    if (!handle_) return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

#else

DynamicLibrary::DynamicLibrary(const std::string &path)
{
    // A name without a slash would make dlopen search the library path; the
    // host loads modules by file name only.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_LOCAL: modules define the same names and must not see one another.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char *why = dlerror();
        error_ = why ? why : path + ": cannot be loaded";
    }
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle_) dlclose(handle_);
}

void *DynamicLibrary::symbol(const char *name) const
{
    if (!handle_) return nullptr;
    return dlsym(handle_, name);
}

#endif

}  // namespace mexhost
