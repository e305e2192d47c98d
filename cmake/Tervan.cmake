# tervan_library(<folder> [QT] [LABEL <label>] [DEPENDS <targets>...] [TEST_DEPENDS <targets>...]
#                [TEST_SUBFOLDERS <sub>...] [EXCLUDE <file>...])
#
# Declares the static library tervan_<folder> from every .cpp under <folder>/ (subfolders by
# subject included), leaving out the EXCLUDE files, and, when tests/<folder>/ holds sources, the
# GoogleTest binary <folder>_tests, whose tests CTest runs under the given label. Each
# TEST_SUBFOLDERS <sub> makes a test binary <folder>_<sub>_tests of its own from
# tests/<folder>/<sub>/. QT turns on moc for the library and its tests. New source files are
# picked up at the next build.
set(TERVAN_ENGINE_TEST_TARGETS "" CACHE INTERNAL "")

function(_tervan_tests name label qt test_dir)
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name}_tests ${test_sources})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} tervan_test_main)
  # Each test file spends more than half its compile time reading the same Qt, GoogleTest and
  # project headers; compiled a few files at a time, a fresh build of the tests takes far less.
  if(TERVAN_UNITY_TESTS)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TERVAN_UNITY_TESTS})
    # A fixture in a file's unnamed namespace is no longer in the "main file" of its unit; the
    # warning that gives is about headers and says nothing about these files.
    target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
  endif()
  # After the build's own flags, so that these win (an optimisation level, say).
  if(TERVAN_TEST_COMPILE_OPTIONS)
    target_compile_options(${name}_tests PRIVATE ${TERVAN_TEST_COMPILE_OPTIONS})
  endif()
  if(qt)
    set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
  endif()
  # Discovered tests keep only one label, so the layer and the folder share it:
  # "engine:model" is matched by both `ctest -L engine` and `ctest -L model`.
  set(full_label ${name})
  if(label)
    set(full_label "${label}:${name}")
  endif()
  # The time-out only guards against a hang (a link thread that never ends); no test relies on it.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${full_label}" TIMEOUT 300)
  if(label STREQUAL "engine")
    set(TERVAN_ENGINE_TEST_TARGETS ${TERVAN_ENGINE_TEST_TARGETS} ${name}_tests CACHE INTERNAL "")
  endif()
endfunction()

function(tervan_library folder)
  cmake_parse_arguments(ARG "QT" "LABEL" "DEPENDS;TEST_DEPENDS;TEST_SUBFOLDERS;EXCLUDE" ${ARGN})
  set(name ${folder})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  foreach(x IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${x})
  endforeach()
  if(sources)
    add_library(tervan_${name} STATIC ${sources})
    # A library's files read mostly the same Qt and project headers, which take most of each
    # file's compile time; compiled a few at a time, they are read once per batch. Files with
    # options of their own (the numerics built without vectorisation or contraction) stay alone.
    if(TERVAN_UNITY_LIBS AND NOT folder IN_LIST TERVAN_UNITY_LIBS_EXCEPT)
      set_target_properties(tervan_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TERVAN_UNITY_LIBS})
      # A type in a file's unnamed namespace is no longer in the "main file" of its unit; the
      # warning that gives is about headers and says nothing about these files.
      target_compile_options(tervan_${name} PRIVATE -Wno-subobject-linkage)
    endif()
    target_include_directories(tervan_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(tervan_${name} PUBLIC ${ARG_DEPENDS})
    if(ARG_QT)
      set_target_properties(tervan_${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(tervan_${name} INTERFACE)
    target_include_directories(tervan_${name} INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(tervan_${name} INTERFACE ${ARG_DEPENDS})
  endif()

  set(qt OFF)
  if(ARG_QT)
    set(qt ON)
  endif()
  _tervan_tests(${name} "${ARG_LABEL}" ${qt} ${CMAKE_SOURCE_DIR}/tests/${folder} tervan_${name} ${ARG_TEST_DEPENDS})
  foreach(sub IN LISTS ARG_TEST_SUBFOLDERS)
    _tervan_tests(${name}_${sub} "${ARG_LABEL}" ${qt} ${CMAKE_SOURCE_DIR}/tests/${folder}/${sub} tervan_${name} ${ARG_TEST_DEPENDS})
  endforeach()
endfunction()

