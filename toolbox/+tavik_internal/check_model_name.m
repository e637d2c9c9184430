function check_model_name(caller, model, example)
% CHECK_MODEL_NAME  Stops CALLER unless a model given as text is a function's name.
%
%   check_model_name(caller, model, example): a model given as text is a function's name (a
%   package's parts each a name), never text that str2func would make a function of, as
%   '@(varargin) ...'; example is the name the message offers ('tavik2').

% SPDX-License-Identifier: BSD-3-Clause
  if ~(isrow(model) && all(cellfun(@isvarname, strsplit(model, '.'))))
    error('%s: the model ''%s'' is not a function name (a model goes by name, as ''%s'')', ...
          caller, model(:)', example);
  end
end
