# Writes the desktop entry at install time, with the executable's full path in
# Exec (quoted as the desktop entry format asks when the path needs it).
# Set by the caller: VELMORAN_DESKTOP_TEMPLATE, VELMORAN_DESKTOP_FILE and
# VELMORAN_EXECUTABLE (relative to the prefix unless absolute), VELMORAN_WM_CLASS.
foreach(var IN ITEMS VELMORAN_DESKTOP_FILE VELMORAN_EXECUTABLE)
  if(NOT IS_ABSOLUTE "${${var}}")
    set(${var} "${CMAKE_INSTALL_PREFIX}/${${var}}")
  endif()
endforeach()

set(exec "${VELMORAN_EXECUTABLE}")
if(exec MATCHES "[ \t\n\"'\\\\><~|&;$*?#()`]")
  foreach(special IN ITEMS "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" exec "${exec}")
  endforeach()
  # A backslash in a quoted argument is itself escaped once more by the string rules.
  string(REPLACE "\\" "\\\\" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "%" "%%" VELMORAN_DESKTOP_EXEC "${exec}")

set(target "$ENV{DESTDIR}${VELMORAN_DESKTOP_FILE}")
message(STATUS "Installing: ${target}")
configure_file("${VELMORAN_DESKTOP_TEMPLATE}" "${target}" @ONLY)
file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
