// A MEX module that exercises the host: what it does is chosen by the value of
// input 1 (a probe_mode), with a count or data in the further inputs. It is
// C-like, like our real modules, because mexErrMsgTxt jumps out of it.
//
// Built three times: as a normal module, with PROBE_VERSION set to another API
// tag, and with PROBE_NO_VERSION (no mexVersion, like a Windows build).
#include "gateway/mex_api.h"
#include "probe_modes.h"

#if defined(_WIN32)
#define PROBE_EXPORT extern "C" __declspec(dllexport)
#else
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Times the code after a mexErrMsgTxt ran; must stay 0.
int returned_after_error = 0;

// "probe failed after <count> arrays", written into `text` (at least 64 bytes).
void failure_text(int count, char *text)
{
    const char head[] = "probe failed after ";
    int n = 0;
    for (const char *p = head; *p; ++p) text[n++] = *p;
    char digits[12];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + count % 10);
        count /= 10;
    } while (count > 0);
    while (d > 0) text[n++] = digits[--d];
    const char tail[] = " arrays";
    for (const char *p = tail; *p; ++p) text[n++] = *p;
    text[n] = '\0';
}

mxArray *scalar(double value)
{
    mxArray *a = mxCreateDoubleMatrix(1, 1, 0);
    mxGetPr(a)[0] = value;
    return a;
}

int count_input(int nrhs, const mxArray *prhs[])
{
    return nrhs > 1 ? static_cast<int>(mxGetPr(prhs[1])[0]) : 0;
}

}  // namespace

PROBE_EXPORT void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[])
{
    const int slots = nlhs > 1 ? nlhs : 1;
    const int mode = nrhs > 0 ? static_cast<int>(mxGetPr(prhs[0])[0]) : PROBE_INFO;
    switch (mode) {
    case PROBE_INFO: {
        mxArray *info = mxCreateDoubleMatrix(2 + 4 * nrhs, 1, 0);
        double *v = mxGetPr(info);
        v[0] = nlhs;
        v[1] = nrhs;
        for (int i = 0; i < nrhs; ++i) {
            v[2 + 4 * i] = mxGetM(prhs[i]);
            v[3 + 4 * i] = mxGetN(prhs[i]);
            v[4 + 4 * i] = mxIsDouble(prhs[i]);
            v[5 + 4 * i] = mxIsSparse(prhs[i]);
        }
        plhs[0] = info;
        return;
    }
    case PROBE_CREATE: {
        const int extra = count_input(nrhs, prhs);
        for (int i = 0; i < extra; ++i) mxCreateDoubleMatrix(3, 2, 0);  // left to the host
        for (int i = 0; i < slots; ++i) plhs[i] = scalar(i + 1);
        return;
    }
    case PROBE_FAIL: {
        const int count = count_input(nrhs, prhs);
        for (int i = 0; i < count; ++i) {
            mxArray *a = mxCreateDoubleMatrix(4, 4, 0);
            if (i == 0) plhs[0] = a;
        }
        char text[64];  // in this frame, which the error jump abandons
        failure_text(count, text);
        mexErrMsgTxt(text);
        ++returned_after_error;
        return;
    }
    case PROBE_RETURNED:
        plhs[0] = scalar(returned_after_error);
        return;
    case PROBE_ECHO:
        for (int i = 0; i < slots && i + 1 < nrhs; ++i) {
            const mxArray *in = prhs[i + 1];
            const int m = mxGetM(in), n = mxGetN(in);
            plhs[i] = mxCreateDoubleMatrix(m, n, 0);
            const double *from = mxGetPr(in);
            double *to = mxGetPr(plhs[i]);
            for (int k = 0; k < m * n; ++k) to[k] = from[k];
        }
        return;
    case PROBE_SKIP_LAST:
        for (int i = 0; i + 1 < slots; ++i) plhs[i] = scalar(i + 1);
        return;
    case PROBE_ALIAS:
        // Slot 1 hands back input 2 itself; slots 2 and 3 share one new array.
        plhs[0] = const_cast<mxArray *>(prhs[1]);
        if (slots >= 3) plhs[1] = plhs[2] = scalar(7);
        return;
    default:
        mexErrMsgTxt("unknown probe mode");
        return;
    }
}

#if !defined(PROBE_NO_VERSION)
#if !defined(PROBE_VERSION)
#define PROBE_VERSION "MATLAB R14 native"
#endif
PROBE_EXPORT const char *mexVersion(void)
{
    return PROBE_VERSION;
}
#endif
