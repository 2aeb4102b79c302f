// Loading a shared object or DLL by file name and finding its functions:
// dlopen/dlsym on POSIX systems, LoadLibrary/GetProcAddress on Windows.
#ifndef MEXSCHUR_HOST_DYNAMIC_LIBRARY_H
#define MEXSCHUR_HOST_DYNAMIC_LIBRARY_H

#include <string>

namespace mexhost {

class DynamicLibrary {
public:
    // Loads the file; on failure handle() is null and error() says why.
    explicit DynamicLibrary(const std::string &path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string &error() const { return error_; }
    // The address of an exported function, or null.
    void *symbol(const char *name) const;

private:
    void *handle_ = nullptr;
    std::string error_;
};

}  // namespace mexhost

#endif
