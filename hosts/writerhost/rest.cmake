# The rest of WriterHost: the standard-parameter suite, the wrapper's
# exporters, the speech-analysis paths and the export console commands.
# Included at the end of this folder's CMakeLists.txt.
set(writerhost_rest_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(WriterHost PRIVATE
  ${writerhost_rest_dir}/Src/rest/SpeechUtils.cpp
  ${writerhost_rest_dir}/Src/rest/StdParams.cpp
  ${writerhost_rest_dir}/Src/rest/ExporterWrapper.cpp
  ${writerhost_rest_dir}/Src/rest/ExportCommands.cpp
  ${writerhost_rest_dir}/Src/rest/ExportSweeps.cpp
  ${writerhost_rest_dir}/Src/rest/NullExport.cpp
)
# The console commands import their source through the importer host.
if(TARGET IngestHost)
  target_link_libraries(WriterHost PRIVATE IngestHost)
  target_compile_definitions(WriterHost PRIVATE WRITERHOST_HAVE_INGESTHOST=1)
endif()

# A test exporter that builds its settings through the standard-parameter
# suite (SDK headers only).
qvt_plugin(writerhost_rest_exporter SUFFIX .klx
  SOURCES ${writerhost_rest_dir}/tests/rest/StdParamExporter.cpp
  LIBS PluginSDK
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fixtures/writerhost_rest/bin)
set_target_properties(writerhost_rest_exporter PROPERTIES CXX_VISIBILITY_PRESET hidden)

add_subdirectory(${CMAKE_SOURCE_DIR}/tests/fixtures/writerhostsupport ${CMAKE_BINARY_DIR}/fixtures/writerhostsupport)

qvt_test(WriterHost_rest_tests
  SOURCES
    ${writerhost_rest_dir}/tests/rest/SpeechUtils_test.cpp
    ${writerhost_rest_dir}/tests/rest/StdParams_test.cpp
    ${writerhost_rest_dir}/tests/rest/ExporterWrapper_test.cpp
    ${writerhost_rest_dir}/tests/rest/ExportCommands_test.cpp
  LIBS WriterHost WriterHostRestSupport
)
if(TARGET WriterHost_rest_tests)
  set(writerhost_rest_defs WRITERHOST_REST_EXPORTER="$<TARGET_FILE:writerhost_rest_exporter>")
  add_dependencies(WriterHost_rest_tests writerhost_rest_exporter)
  if(TARGET IngestHost AND TARGET testimporter)
    target_link_libraries(WriterHost_rest_tests PRIVATE IngestHost)
    list(APPEND writerhost_rest_defs WRITERHOST_HAVE_INGESTHOST=1
      WRITERHOST_TEST_IMPORTER="$<TARGET_FILE:testimporter>")
    add_dependencies(WriterHost_rest_tests testimporter)
  endif()
  target_compile_definitions(WriterHost_rest_tests PRIVATE ${writerhost_rest_defs})
endif()
