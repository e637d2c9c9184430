function value = env_number(name, default, valid, what, caller)
% ENV_NUMBER  A number from an environment variable, checked where it is read.
%
%   value = env_number(name, default, valid, what, caller) gives the value
%   of the environment variable name as a number, or default when it is
%   unset or empty. A value that is not a finite number, or for which
%   valid(value) is false, is an error of caller's that names the variable
%   and what it must be (what, e.g. 'a positive number of degrees').

  text = strtrim(getenv(name));
  if isempty(text)
    value = default;
    return;
  end
  value = str2double(text);
  if ~(isfinite(value) && valid(value))
    error('%s: %s must be %s, not "%s"', caller, name, what, text);
  end
end
