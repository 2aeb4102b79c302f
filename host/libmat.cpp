// libmat: the host's MAT-file library. Modules list it as needed and use none
// of it, so two stubs are enough to give the library its version node.
#include "mx_host.h"

extern "C" {

typedef struct MATFile_tag MATFile;

// No MAT-file support: nothing can be opened.
MXHOST_EXPORT MATFile *matOpen(const char *, const char *) { return nullptr; }

MXHOST_EXPORT int matClose(MATFile *) { return 0; }

}  // extern "C"
