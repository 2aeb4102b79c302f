// libmex: the error call of a module, and the host's side of it.
//
// mexErrMsgTxt ends the call of the module: control goes back to the host at
// the point where it called mexFunction and never returns into the module.
// We do that with setjmp/longjmp on a jump buffer per thread:
//  - A C++ exception cannot be used. It would have to unwind through the
//    module's frames, which are compiled without exceptions (no unwind tables
//    are promised), and through a boundary between a host and a module that
//    may come from different compilers and runtimes (Linux i386 objects,
//    Windows x86 DLLs built with mingw-w64).
//  - longjmp is safe here because modules are C-like: they hold no objects
//    with destructors and, by their own rule, free what they took before
//    they call mexErrMsgTxt, which they call last. The frames it skips are the
//    module's and mexErrMsgTxt's own; mexHostCall, which owns the buffer, is
//    plain C-like code as well.
//  - The buffer is thread_local, so calls on several threads at once each
//    land on their own caller, and a frame remembers the one it replaced, so
//    calls nest.
// The message is copied into the caller's buffer before the jump: the text
// may live in the module's stack frame, which the jump abandons.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

#include "mx_host.h"

namespace {

struct CallFrame {
    jmp_buf landing;
    char *message;
    size_t capacity;
};

thread_local CallFrame *current_frame = nullptr;

void copy_message(const char *text, char *to, size_t capacity)
{
    if (capacity == 0) return;
    size_t i = 0;
    if (text)
        for (; text[i] != '\0' && i + 1 < capacity; ++i) to[i] = text[i];
    to[i] = '\0';
}

}  // namespace

extern "C" {

MXHOST_EXPORT int mexHostCall(mexFunctionPtr function, int nlhs, mxArray *plhs[], int nrhs,
                              const mxArray *prhs[], char *message, size_t capacity)
{
    CallFrame frame;
    frame.message = message;
    frame.capacity = capacity;
    copy_message("", message, capacity);
    CallFrame *const enclosing = current_frame;  // not changed after setjmp
    current_frame = &frame;
    if (setjmp(frame.landing) != 0) {
        current_frame = enclosing;
        return 0;
    }
    function(nlhs, plhs, nrhs, prhs);
    current_frame = enclosing;
    return 1;
}

MXHOST_EXPORT void mexErrMsgTxt(const char *message)
{
    CallFrame *const frame = current_frame;
    if (!frame) {
        fprintf(stderr, "libmex: mexErrMsgTxt called outside a host call: %s\n",
                message ? message : "(null)");
        abort();
    }
    copy_message(message, frame->message, frame->capacity);
    longjmp(frame->landing, 1);
}

}  // extern "C"
