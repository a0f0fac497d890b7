# Java drivers for the natives of the design-tool libraries: each driver is a
# table of cases compiled at build time and run by CTest in one JVM, with
# the build's library folder given to it.
#
# qvt_java_test(NAME DRIVER class SOURCES ... [JARS ...] [ARGS ...]
#               [ENVIRONMENT ...] [WORKING_DIRECTORY dir])
#
# A sanitizer build leaves the drivers out: its libraries need the
# sanitizer's runtime loaded first, which a JVM does not do.
# The Debian JDK (default-jdk-headless): javac, java and the JNI headers
# beside them; only the headers are needed, no JVM library is linked.
if(EXISTS /usr/lib/jvm/default-java AND NOT DEFINED JAVA_HOME)
  set(JAVA_HOME /usr/lib/jvm/default-java)
endif()
find_package(Java 17 REQUIRED COMPONENTS Development Runtime)
include(UseJava)
# The sources are UTF-8; javac would read them in the locale's charset,
# US-ASCII in the C locale that a bare machine starts in.
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8)
get_filename_component(qvt_javac_real ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(qvt_jdk_home ${qvt_javac_real} DIRECTORY)
get_filename_component(qvt_jdk_home ${qvt_jdk_home} DIRECTORY)
find_path(QVT_JNI_INCLUDE_DIR jni.h HINTS ${qvt_jdk_home}/include REQUIRED NO_DEFAULT_PATH)
set(JNI_INCLUDE_DIRS ${QVT_JNI_INCLUDE_DIR} ${QVT_JNI_INCLUDE_DIR}/linux)

set(QVT_JAVA_DRIVER_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../designtool/javatest/qvt/testing/Driver.java)

function(qvt_java_test name)
  if(NOT QVT_BUILD_TESTS OR QVT_SANITIZE)
    return()
  endif()
  cmake_parse_arguments(A "" "DRIVER;WORKING_DIRECTORY" "SOURCES;JARS;ARGS;ENVIRONMENT" ${ARGN})
  add_jar(${name}_jar SOURCES ${A_SOURCES} ${QVT_JAVA_DRIVER_SOURCE}
    INCLUDE_JARS ${A_JARS}
    OUTPUT_DIR ${CMAKE_BINARY_DIR}/java)
  get_target_property(jar ${name}_jar JAR_FILE)
  set(classpath ${jar})
  foreach(j IN LISTS A_JARS)
    if(TARGET ${j})
      get_target_property(p ${j} JAR_FILE)
    else()
      set(p ${j})
    endif()
    string(APPEND classpath ":${p}")
  endforeach()
  if(NOT A_WORKING_DIRECTORY)
    set(A_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} WORKING_DIRECTORY ${A_WORKING_DIRECTORY}
    COMMAND ${Java_JAVA_EXECUTABLE} -Xshare:auto -XX:TieredStopAtLevel=1
            -Djava.library.path=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}
            -cp ${classpath} ${A_DRIVER} ${A_ARGS})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${A_ENVIRONMENT}"
    ENVIRONMENT_MODIFICATION "QVT_FONT_CACHE_DIR=set:${CMAKE_BINARY_DIR}/test-font-cache")
endfunction()
