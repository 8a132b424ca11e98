# The Debian version of a semantic version, written so that the package tool orders
# any two of them as the update client orders the semantic versions: an update the
# program offers is never a downgrade to apt-get.
#
#   velmoran_debian_version(<version> <out-var> <error-var>)
#
# sets <out-var> to the Debian version, or <error-var> to why there is none. As a
# script it prints the Debian version of VELMORAN_VERSION (of each, one a line, for
# a list), or fails with the reason:
#
#   cmake -DVELMORAN_VERSION=1.0.0-rc.1 -P cmake/DebianVersion.cmake   # 1.0.0~rc~.1
#
# The package tool compares runs of digits as numbers and everything between them
# character by character, "~" below the end of the text, the end below letters,
# letters below "+" and ".". So:
#   - a pre-release part follows "~", which puts it below the release itself;
#   - build metadata follows "+", above the same version without any;
#   - identifiers are joined by ".", above the end and above "+": a longer list
#     orders above a shorter one it begins with;
#   - a numeric identifier stays as it is and compares as a number; one that starts
#     with a digit is below any letter, as numeric identifiers are below the others;
#   - an alphanumeric identifier keeps its byte order letter by letter: "-" is "A",
#     the digits "B" to "K" (no digit may start a numeric run inside it, where
#     "rc10" would pass "rc9"), capitals "L" and themselves, small letters
#     themselves; it ends with "~", below every letter, so that it orders below any
#     identifier it begins, whatever follows it.
# A numeric identifier with a leading zero (possible in build metadata) has no such
# form: the package tool reads "07" and "7" as the same number. It is refused.

function(velmoran_debian_identifiers identifiers part out error)
  set(${out} "" PARENT_SCOPE)
  string(REPLACE "." ";" identifiers "${identifiers}")
  set(encoded "")
  foreach(identifier IN LISTS identifiers)
    if(identifier MATCHES "^[0-9]+$")
      if(identifier MATCHES "^0." AND part STREQUAL "pre-release")
        set(${error} "is not a semantic version: its pre-release identifier `${identifier}` has a leading zero" PARENT_SCOPE)
        return()
      elseif(identifier MATCHES "^0.")
        set(${error} "cannot be a Debian package version that orders as the program orders it: its build identifier `${identifier}` has a leading zero, which the package tool ignores" PARENT_SCOPE)
        return()
      endif()
      list(APPEND encoded "${identifier}")
      continue()
    endif()
    set(word "")
    string(LENGTH "${identifier}" length)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${identifier}" ${i} 1 c)
      string(FIND "-0123456789" "${c}" at)
      if(at GREATER -1)
        string(SUBSTRING "ABCDEFGHIJK" ${at} 1 c)
      elseif(c MATCHES "[A-Z]")
        set(c "L${c}")
      endif()
      string(APPEND word "${c}")
    endforeach()
    list(APPEND encoded "${word}~")
  endforeach()
  list(JOIN encoded "." encoded)
  set(${out} "${encoded}" PARENT_SCOPE)
endfunction()

function(velmoran_debian_version version out error)
  set(${out} "" PARENT_SCOPE)
  set(${error} "" PARENT_SCOPE)
  set(id "[0-9A-Za-z-]+")
  set(number "(0|[1-9][0-9]*)")
  if(NOT "${version}" MATCHES "^${number}\\.${number}\\.${number}(-${id}(\\.${id})*)?(\\+${id}(\\.${id})*)?$")
    set(${error} "the version `${version}` is not a semantic version such as 0.2.0" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[0-9]+\\.[0-9]+\\.[0-9]+" debian "${version}")
  string(REGEX MATCH "^[^+]*" before_build "${version}")
  foreach(part IN ITEMS pre-release build)
    if(part STREQUAL "pre-release")
      string(FIND "${before_build}" "-" at)
      set(text "${before_build}")
      set(mark "~")
    else()
      string(FIND "${version}" "+" at)
      set(text "${version}")
      set(mark "+")
    endif()
    if(at EQUAL -1)
      continue()
    endif()
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${text}" ${at} -1 identifiers)
    velmoran_debian_identifiers("${identifiers}" ${part} encoded problem)
    if(problem)
      set(${error} "the version `${version}` ${problem}" PARENT_SCOPE)
      return()
    endif()
    string(APPEND debian "${mark}${encoded}")
  endforeach()
  set(${out} "${debian}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  set(lines "")
  foreach(version IN LISTS VELMORAN_VERSION)
    velmoran_debian_version("${version}" debian problem)
    if(problem)
      message(FATAL_ERROR "${problem}")
    endif()
    string(APPEND lines "${debian}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
endif()
