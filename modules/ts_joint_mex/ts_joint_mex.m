%TS_JOINT_MEX  The model of several jointly stationary series in C++, as TS_MODEL and the ts_* functions call it.
%   Not meant to be called directly: TS_MODEL (with a d-by-d-by-N acf),
%   TS_LOGLIK, TS_FISHER, TS_SOLVE, TS_FORECAST (and TS_JOINT,
%   TS_JOINT_FORECAST) check their arguments, give the messages and call
%
%     [G1, G2, U_inv, V_inv, logdet, trace, checksum] = TS_JOINT_MEX(0, lags, dlags)
%     [ll, grad] = TS_JOINT_MEX(1, STATE, e, dmu)
%     F          = TS_JOINT_MEX(2, STATE, dmu, k)
%     z          = TS_JOINT_MEX(3, STATE, b)
%     [f, V]     = TS_JOINT_MEX(4, STATE, e, ahead)
%
%   STATE = lags, dlags, G1, G2, U_inv, V_inv, logdet, trace, checksum (the
%   d-by-d-by-N arrays as d-by-(d*N)); e, b N-by-(d*k); dmu N-by-(d*p) or
%   []; ahead d-by-(d*h). Each call on a model rebuilds it from STATE
%   without Whittle's recursion and refuses a state whose checksum does not
%   match.
%
%   See also TS_MODEL, TS_JOINT.
