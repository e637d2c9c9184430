function r = cluster_task(fn, args)
% CLUSTER_TASK  One task of a cluster run, as a server evaluates it.
%
%   r = cluster_task(fn, args) calls the library function named fn with
%   the plain-data arguments in the cell args. Tasks name their function
%   rather than carry a handle, so that nothing a server keeps refers to a
%   plug-in after the task; the function sets the globals it needs itself.

  r = feval(fn, args{:});
end
