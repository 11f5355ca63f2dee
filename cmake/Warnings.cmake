# Every target of the project compiles with the same high warning level.
function(mill_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
    -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(MILL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
