%TS_JOINT_MEX  The likelihood of several jointly stationary series in C++, as TS_JOINT calls it.
%   Not meant to be called directly: TS_JOINT checks its arguments, gives
%   the messages and calls
%
%     [ll, grad, r, F] = TS_JOINT_MEX(lags, dlags, e)
%
%   lags d-by-d-by-N, dlags d-by-d-by-N-by-p or [], e N-by-d-by-k.
%
%   See also TS_JOINT.
