function varargout = ts_mex(caller, varargin)
%TS_MEX  TS_MODEL_MEX(VARARGIN{:}), its errors given in the name of CALLER.
try
  [varargout{1:max(nargout, 1)}] = ts_model_mex(varargin{:});
catch err
  error('%s: %s', caller, regexprep(err.message, '^(error: )?ts_model_mex: ', ''));
end
end
