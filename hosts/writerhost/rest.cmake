# The rest of WriterHost: the standard-parameter suite, the wrapper's
# exporters, the speech-analysis paths and the export console commands.
# Included at the end of this folder's CMakeLists.txt.
set(writerhost_rest_dir ${CMAKE_CURRENT_LIST_DIR})
target_sources(WriterHost PRIVATE
  ${writerhost_rest_dir}/Src/rest/SpeechUtils.cpp
  ${writerhost_rest_dir}/Src/rest/StdParams.cpp
)

qvt_test(WriterHost_rest_tests
  SOURCES
    ${writerhost_rest_dir}/tests/rest/SpeechUtils_test.cpp
  LIBS WriterHost
)
