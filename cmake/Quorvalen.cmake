# Shared build settings: warnings, sanitizers and the helper that turns a
# source folder into one library.

add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
  -Wcast-align -Wunused -Woverloaded-virtual -Wimplicit-fallthrough)
if(QV_WERROR)
  target_compile_options(qv_warnings INTERFACE -Werror)
endif()
# GCC 12 reports impossible overlaps inside std::string's own copies when it
# inlines them at -O3 (GCC bug 105651); the warning says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qv_warnings INTERFACE -Wno-restrict)
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# qv_folder_library(NAME [EXCLUDE file...] [DEPS target...])
# Builds every .cpp of the calling folder into the static library NAME. Files
# are picked up by glob, so adding a source file needs no edit here.
#
# The layers are enforced here. A library does not see src/ as a whole: its
# include root is a folder of the build tree holding one link, named as the
# library's folder is under src/ (build/include/qv_zip/zip -> src/zip), so
# "zip/ZipEngine.h" keeps its spelling. The roots of the libraries it links
# come with them through target_link_libraries, and nothing else: including a
# header of a layer above (zip including "engine/...") fails to build.
function(qv_folder_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  qv_include_root(${name} root)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE qv_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${root})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qv_include_root(NAME OUT_VAR)
# Makes build/include/NAME/<folder under src> a link to the calling folder and
# sets OUT_VAR to build/include/NAME.
function(qv_include_root name out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  set(link ${root}/${folder})
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} target)
    if(target STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      set(${out} ${root} PARENT_SCOPE)
      return()
    endif()
    file(REMOVE ${link})
  endif()
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${link} SYMBOLIC)
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# qv_folder_tests(NAME DEPS target...)
# One GoogleTest program per test folder, from every .cpp in it.
function(qv_folder_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Tests see the headers of what they link, as the libraries do.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qv_testsupport GTest::gtest GTest::gmock
    GTest::gtest_main qv_warnings)
  target_compile_definitions(${name} PRIVATE
    QV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    QV_BINARY="$<TARGET_FILE:quorvalen>")
  add_dependencies(${name} quorvalen)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QV_TEST=1")
endfunction()
