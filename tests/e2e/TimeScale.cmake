# scaled_seconds(<var> <seconds>): a script's own time limit, multiplied by the factor the
# sanitizer builds run with (LOOPGRID_TIME_SCALE in the environment, 1..20; 1 when unset).
# The app runs several times slower under the address and thread sanitizers.
function(scaled_seconds var seconds)
  set(scale "$ENV{LOOPGRID_TIME_SCALE}")
  if(NOT scale MATCHES "^[1-9][0-9]?$" OR scale GREATER 20)
    set(scale 1)
  endif()
  math(EXPR scaled "${seconds} * ${scale}")
  set(${var} ${scaled} PARENT_SCOPE)
endfunction()
