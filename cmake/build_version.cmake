# Run by every build (cmake -P): writes OUTPUT, the header that names the
# version and the commit the build was made from, "0.1.0 (6d5428c)", with
# "+dirty" when tracked files had changes, or the version alone outside a
# git checkout. The header is replaced only when that changed, so that an
# unchanged tree recompiles nothing.
#
#   cmake -DVERSION=0.1.0 -DSOURCE_DIR=... -DOUTPUT=... -P build_version.cmake
set(described "${VERSION}")
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --short=7 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE failed ERROR_QUIET)
if(NOT failed)
  execute_process(
    COMMAND git -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE changes RESULT_VARIABLE failed ERROR_QUIET)
  if(NOT failed AND NOT changes STREQUAL "")
    string(APPEND commit "+dirty")
  endif()
  set(described "${VERSION} (${commit})")
endif()
file(WRITE "${OUTPUT}.new"
  "// Written by cmake/build_version.cmake at every build.\n"
  "#pragma once\n"
  "#define PI_COMPARE_VERSION \"${described}\"\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
