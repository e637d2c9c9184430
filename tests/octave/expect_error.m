function expect_error(call, message)
% Fails unless call() raises an error whose message is exactly message.

% SPDX-License-Identifier: BSD-3-Clause
  try
    call();
  catch err
    if ~strcmp(err.message, message)
      error('expected error\n  <%s>\ngot\n  <%s>', message, err.message);
    end
    return;
  end
  error('expected error <%s>, but the call returned', message);
end
