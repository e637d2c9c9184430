function value = env_number(name, default, valid, what, caller)
% ENV_NUMBER  A number from an environment variable, checked where it is read.
%
%   value = env_number(name, default, valid, what, caller) gives the value
%   of the environment variable name as a number, or default when it is
%   unset or empty. A value that is not a finite decimal number, or for which
%   valid(value) is false, is an error of caller's that names the variable
%   and what it must be (what, e.g. 'a positive number of degrees').

% SPDX-License-Identifier: BSD-3-Clause

  text = strtrim(getenv(name));
  if isempty(text)
    value = default;
    return;
  end
  % a plain decimal number only: str2double would read '0,05' as 5 and '2i' as imaginary
  plain = ~isempty(regexp(text, '^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$', 'once'));
  value = str2double(text);
  if ~(plain && isfinite(value) && valid(value))
    error('%s: %s must be %s, not "%s"', caller, name, what, text);
  end
end
