# The target's libraries on Windows, built static into VELMORAN_WINDOWS_PREFIX by
# scripts/build-windows.sh, under the names the Linux build gets from pkg-config.
function(velmoran_static_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;SYSTEM;DEFINES" ${ARGN})
  set(paths)
  foreach(lib IN LISTS ARG_LIBS)
    find_library(_found_${lib} NAMES ${lib} PATHS ${VELMORAN_WINDOWS_PREFIX}/lib REQUIRED NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    list(APPEND paths ${_found_${lib}})
  endforeach()
  add_library(PkgConfig::${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(PkgConfig::${name} INTERFACE ${paths} ${ARG_SYSTEM})
  target_include_directories(PkgConfig::${name} INTERFACE ${VELMORAN_WINDOWS_PREFIX}/include)
  if(ARG_DEFINES)
    target_compile_definitions(PkgConfig::${name} INTERFACE ${ARG_DEFINES})
  endif()
endfunction()

velmoran_static_library(SODIUM LIBS sodium SYSTEM advapi32 DEFINES SODIUM_STATIC)
velmoran_static_library(BROTLIDEC LIBS brotlidec-static brotlicommon-static)
velmoran_static_library(BROTLIENC LIBS brotlienc-static brotlicommon-static)
# libcurl as the URL reader only; the transfer is the system's own.
velmoran_static_library(CURL LIBS curl SYSTEM ws2_32 crypt32 bcrypt advapi32 DEFINES CURL_STATICLIB)
velmoran_static_library(LIBZIP LIBS zip z SYSTEM bcrypt advapi32)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${VELMORAN_WINDOWS_PREFIX}/include)

# One executable with nothing beside it: the compiler's runtime and the threads
# library go in statically.
add_link_options(-static -static-libgcc -static-libstdc++)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
