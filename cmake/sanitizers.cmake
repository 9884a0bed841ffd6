# PI_SANITIZER builds every target, tests included, under one sanitizer.
set(PI_SANITIZER "" CACHE STRING
  "Sanitizer for the whole build: empty, 'address' (with undefined behaviour) or 'thread'")
set_property(CACHE PI_SANITIZER PROPERTY STRINGS "" address thread)

if(PI_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # GCC's flow analysis misreads the instrumented standard library.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
elseif(PI_SANITIZER STREQUAL "thread")
  # Clang only: its OpenMP runtime loads the race-detection tool that tells
  # the sanitizer what the runtime's barriers and locks order.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PI_SANITIZER=thread needs Clang and its OpenMP runtime")
  endif()
  add_compile_options(-fsanitize=thread)
  add_link_options(-fsanitize=thread)
elseif(NOT PI_SANITIZER STREQUAL "")
  message(FATAL_ERROR "PI_SANITIZER must be empty, 'address' or 'thread', not '${PI_SANITIZER}'")
endif()
