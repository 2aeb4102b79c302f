function tag = ts_version()
%TS_VERSION  The layout tag of the models TS_MODEL makes (the struct's field 'version').
tag = 'ts_model 2 (stationary model state, checksummed)';
end
