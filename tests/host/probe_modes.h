// What the probe module does, chosen by the value of its input 1.
#ifndef MEXSCHUR_TESTS_HOST_PROBE_MODES_H
#define MEXSCHUR_TESTS_HOST_PROBE_MODES_H

enum ProbeMode {
    PROBE_INFO = 0,       // result 1: [nlhs; nrhs; then per input rows; cols; mxIsDouble; mxIsSparse]
    PROBE_CREATE = 1,     // creates input-2 arrays it keeps in no slot; slot i gets i+1
    PROBE_FAIL = 2,       // creates input-2 arrays (the first in slot 1), then
                          // mexErrMsgTxt("probe failed after <count> arrays")
    PROBE_RETURNED = 3,   // result 1: times code after a mexErrMsgTxt of PROBE_FAIL ran
    PROBE_ECHO = 4,       // slot i gets a copy of input i+2
    PROBE_SKIP_LAST = 5,  // fills every slot but the last
    PROBE_ALIAS = 6,      // slot 1 is input 2 itself; slots 2 and 3 share one array
};

#endif
