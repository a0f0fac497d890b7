# Writer modules of the font libraries: cffwrite with its charstring, DICT,
# string, charset, encoding and FDSelect sub-modules, the SVG-font writer and
# the embedding and subsetting module. Included by CMakeLists.txt.

target_sources(fontlibs PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite_strings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite_charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite_fdselect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cffwrite_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dictwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/t2write.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/svgwrite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cfembed.cpp
)

# cfembed drives the readers that are part of the library; a reader whose
# source is not built yet reports "can't init" instead.
file(READ ${CMAKE_CURRENT_LIST_DIR}/CMakeLists.txt fontlibs_lists)
foreach(reader ttread t1read)
  string(FIND "${fontlibs_lists}" "src/${reader}.cpp" found)
  if(NOT found EQUAL -1)
    string(TOUPPER ${reader} upper)
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/src/cfembed.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS FONTLIBS_HAVE_${upper})
  endif()
endforeach()

find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(FONTLIBS_FREETYPE QUIET IMPORTED_TARGET freetype2)
endif()

qvt_test(fontlibs_writer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/test_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writers/writer_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writers/cffwrite_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writers/svgwrite_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/writers/cfembed_test.cpp
  LIBS fontlibs
)
if(TARGET fontlibs_writer_tests)
  target_include_directories(fontlibs_writer_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/src ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_CURRENT_LIST_DIR}/tests/writers)
  target_compile_definitions(fontlibs_writer_tests PRIVATE
    FONTLIBS_PYTHON="${FONTLIBS_PYTHON}"
    FONTLIBS_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/fixtures"
    FONTLIBS_WRITER_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/tests/writers/fixtures"
    FONTLIBS_WRITER_SCRIPTS="${CMAKE_CURRENT_LIST_DIR}/tests/writers/scripts"
    FONTLIBS_SCRIPTS="${CMAKE_CURRENT_LIST_DIR}/scripts")
  get_property(cfembed_defs SOURCE ${CMAKE_CURRENT_LIST_DIR}/src/cfembed.cpp PROPERTY COMPILE_DEFINITIONS)
  target_compile_definitions(fontlibs_writer_tests PRIVATE ${cfembed_defs})
  if(TARGET PkgConfig::FONTLIBS_FREETYPE)
    target_link_libraries(fontlibs_writer_tests PRIVATE PkgConfig::FONTLIBS_FREETYPE)
    target_compile_definitions(fontlibs_writer_tests PRIVATE FONTLIBS_HAVE_FREETYPE)
  endif()
endif()
