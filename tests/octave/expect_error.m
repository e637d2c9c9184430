function expect_error(call, message)
% Fails unless call() raises an error whose message is exactly message.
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
