# The Windows shell and the program: one graphical executable with its icon,
# version and manifest, and the web view's loader from its SDK beside it.
set(VELMORAN_WEBVIEW_SDK "" CACHE PATH "The web view SDK's build/native folder (a NuGet package)")
if(NOT EXISTS ${VELMORAN_WEBVIEW_SDK}/include/WebView2.h)
  message(FATAL_ERROR "VELMORAN_WEBVIEW_SDK must name the web view SDK's build/native folder")
endif()

# The SDK's header asks for a header under a name MinGW spells in lower case.
set(_sdk_forward ${CMAKE_BINARY_DIR}/generated/webview-sdk)
file(WRITE ${_sdk_forward}/EventToken.h "#include <eventtoken.h>\n")

# The environment handler's interface identifier, as the SDK's header gives it.
file(READ ${VELMORAN_WEBVIEW_SDK}/include/WebView2.h _sdk_header)
string(REGEX MATCH "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)[ \t\r\n]*ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler[ \t]*:"
  _found "${_sdk_header}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the web view SDK's header names no environment handler")
endif()
set(_uuid "${CMAKE_MATCH_1}")
string(SUBSTRING "${_uuid}" 0 8 _d1)
string(SUBSTRING "${_uuid}" 9 4 _d2)
string(SUBSTRING "${_uuid}" 14 4 _d3)
string(SUBSTRING "${_uuid}" 19 4 _d4a)
string(SUBSTRING "${_uuid}" 24 12 _d4b)
string(REGEX REPLACE "(..)" "0x\\1," _d4 "${_d4a}${_d4b}")
string(REGEX REPLACE ",$" "" _d4 "${_d4}")
set(_iid "{0x${_d1},0x${_d2},0x${_d3},{${_d4}}}")
# The runtime version the SDK was made for, as its options header gives it.
file(READ ${VELMORAN_WEBVIEW_SDK}/include/WebView2EnvironmentOptions.h _sdk_options)
string(REGEX MATCH "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"([0-9.]+)\"" _found "${_sdk_options}")
if(NOT CMAKE_MATCH_1)
  message(FATAL_ERROR "the web view SDK's options header names no runtime version")
endif()
set(_target_version "${CMAKE_MATCH_1}")
unset(_sdk_header)
unset(_sdk_options)

add_library(velmoran_shell STATIC ${SHELL_SOURCES})
target_link_libraries(velmoran_shell PUBLIC velmoran_core ole32 user32 gdi32 dwmapi)
# Public: the shell's tests reach the web view's interfaces through its headers.
target_include_directories(velmoran_shell SYSTEM PUBLIC ${_sdk_forward} ${VELMORAN_WEBVIEW_SDK}/include)
target_compile_definitions(velmoran_shell PRIVATE "VELMORAN_ENVIRONMENT_HANDLER_IID=${_iid}"
  "VELMORAN_WEBVIEW_TARGET_VERSION=L\"${_target_version}\"")
target_compile_options(velmoran_shell PRIVATE -Wall -Wextra)

# The executable's resources: the icon group, the version and the manifest.
string(REPLACE "." "," VELMORAN_VERSION_COMMAS "${VELMORAN_VERSION}")
# The icon group: the product's icon in six sizes, each a PNG image, in the order
# the resource lists them.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMORAN_ICON_FILE ${CMAKE_BINARY_DIR}/generated/velmoran.ico)
add_custom_command(OUTPUT ${VELMORAN_ICON_FILE}
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/windows_icon.py ${CMAKE_SOURCE_DIR}/icons/icon.ico
    ${VELMORAN_ICON_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/windows_icon.py ${CMAKE_SOURCE_DIR}/icons/icon.ico
  COMMENT "Writing the executable's icon group")
set(VELMORAN_MANIFEST_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/velmoran.manifest)
configure_file(packaging/windows/velmoran.rc.in ${CMAKE_BINARY_DIR}/generated/velmoran.rc @ONLY)

add_executable(velmoran WIN32 src/shell_win32/main.cpp ${CMAKE_BINARY_DIR}/generated/velmoran.rc)
target_link_libraries(velmoran PRIVATE velmoran_shell velmoran_core velmoran_page_assets)
# The main thread's stack: 1 MiB reserved and 4 KiB committed, as the system's own
# linker leaves it (MinGW's reserves 2 MiB).
target_link_options(velmoran PRIVATE "SHELL:-Xlinker --stack -Xlinker 1048576,4096")
set_property(SOURCE ${CMAKE_BINARY_DIR}/generated/velmoran.rc APPEND PROPERTY OBJECT_DEPENDS
  ${VELMORAN_ICON_FILE} ${VELMORAN_MANIFEST_FILE})
# The loader is a library of its own: it sits beside the executable.
add_custom_command(TARGET velmoran POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELMORAN_WEBVIEW_SDK}/x64/WebView2Loader.dll
    $<TARGET_FILE_DIR:velmoran>/WebView2Loader.dll)
