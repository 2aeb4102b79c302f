%TS_MODEL_MEX  The stationary Gaussian model in C++, as TS_MODEL and the ts_* functions call it.
%   Not meant to be called directly: TS_MODEL, TS_LOGLIK, TS_FISHER,
%   TS_HESSIAN, TS_FORECAST and TS_SOLVE call this function with an
%   operation code:
%
%     [x, logdet, trace, trace2, record, checksum] = TS_MODEL_MEX(0, acf, dacf, d2acf, options)
%     [ll, grad, overflow] = TS_MODEL_MEX(1, STATE, e, dmu [, mask, mu])
%     F                    = TS_MODEL_MEX(2, STATE, dmu, k)
%     H                    = TS_MODEL_MEX(3, STATE, e, dmu, d2mu)
%     z                    = TS_MODEL_MEX(4, STATE, b)
%     [f, v, xf, vf]       = TS_MODEL_MEX(5, STATE, e, acf_ahead)
%
%   STATE is the list acf, dacf, d2acf, x, logdet, trace, trace2, record,
%   options, checksum of the struct TS_MODEL returns: the model's state as
%   double arrays, so that it survives save and load. Each call rebuilds the
%   C++ model from it without refactoring (the FFT spectra of x are taken
%   again, O(N log N)) and refuses a state whose checksum does not match.
%   options = [route; crossover; convolution] (route 0 auto, 1 schur,
%   2 superfast; convolution 0 fft, 1 direct); record = [path; eta_x];
%   checksum = the 64-bit model checksum as two 32-bit halves.
%
%   Series with gaps: operations 1 to 5 take the mask (N-by-1 or N-by-k,
%   nonzero where observed; [] for none) as an optional last input; e or b
%   with NaN, or a mask with a zero, runs on the gap model of each distinct
%   mask (the Hessian is refused there). xf, vf: e with its missing values
%   interpolated and their error variances.
%
%   It checks the type, size and values of every array (acf, dacf, d2acf,
%   dmu, d2mu and mu finite; b, and e in the call with mu, without Inf)
%   and refuses a call that fails, in its own words. TS_MODEL, TS_LOGLIK, TS_FISHER and TS_SOLVE
%   make one call with the arguments as their callers gave them (mu, a
%   scalar or N values, is taken off e here: the same bits as e - mu in
%   Octave) and check the arguments themselves, for their own messages,
%   only when it refuses it.
%
%   See also TS_MODEL.
