# Runs qvthost for one case and checks its exit code and report.
file(REMOVE_RECURSE ${HOME})
file(MAKE_DIRECTORY ${HOME} ${HOME}/plugins)
set(ENV{QVT_HOME} ${HOME})
# The preferences folder is chosen by its own variable.
set(ENV{QVT_PREFS_DIR} ${HOME}/prefs)
# Everything else stays under the home folder; tests never open devices.
foreach(var QVT_USER_PLUGINS_DIR QVT_REGISTRY_DIR QVT_USER_DOCS_DIR QVT_APP_DIR)
  unset(ENV{${var}})
endforeach()
set(ENV{QVT_HEADLESS} 1)
set(ENV{QVT_PLUGINS_DIR} ${HOME}/plugins)

# Start-up in the engine's order, then shut-down in reverse order.
set(started "qvthost: started qelcore \\([^\n]*${HOME}[^\n]*\\)\nqvthost: started QDRFoundation[^\n]*\nqvthost: started QDRMessaging[^\n]*\nqvthost: started FramewellUI[^\n]*\nqvthost: started Batch \\([^\n]*preferences from ${HOME}/prefs/, headless: no audio driver host\\)\nqvthost: loaded libraries: qelcore, QDRFoundation, QDRMessaging, FramewellUI, Batch\n")
# The default job after the plug-in report: the wrapper, the job folder, then
# what the libraries offer for its two sources.
set(job "qvthost: format wrapper registered\nqvthost: job folder ${HOME}/Documents/QVT Jobs/Job [0-9]+/\n")
# The importers go before the batch library stops, which stops the engine.
set(stopped "qvthost: importers unloaded\nqvthost: stopped Batch \\(preferences saved\\)\nqvthost: stopped FramewellUI\nqvthost: stopped QDRMessaging[^\n]*\nqvthost: stopped QDRFoundation\nqvthost: stopped qelcore\nqvthost: shut down cleanly\n$")
set(runs 1)
set(stream out)

if(CASE STREQUAL "default")
  # An empty plug-in folder named by the variable.
  set(args)
  set(code 0)
  # Without importers the job's sources are written but cannot be opened.
  set(expect "^qvthost: starting headless\n${started}qvthost: plug-ins loaded from ${HOME}/plugins/ \\(QVT_PLUGINS_DIR\\)\nqvthost: importers found: 0\nqvthost: exporters found: 0\nqvthost: KF effects found: 0\n${job}qvthost: source ${HOME}/Documents/QVT Jobs/Job 1/tone.wav: not opened \\(A0070064\\)\nqvthost: source ${HOME}/Documents/QVT Jobs/Job 1/bars.tif: not opened \\(A0070064\\)\nqvthost: no queue run: the sources cannot be opened\nqvthost: UI loop ran until idle[^\n]*\n${stopped}")
elseif(CASE STREQUAL "buildtree")
  # Without a choice, the host run from the build loads the build's plug-ins.
  unset(ENV{QVT_PLUGINS_DIR})
  set(args)
  set(code 0)
  # The build's WAV and TIFF importers open the job's two sources; the
  # three standard effects are found.
  set(expect "qvthost: plug-ins loaded from ${BUILD_PLUGINS}/ \\(the build tree\\)\nqvthost: importers found: [0-9]+[^\n]*\nqvthost: exporters found: [0-9]+[^\n]*\nqvthost: KF effects found: 3 \\((Crop|Motion|Gaussian Blur), (Crop|Motion|Gaussian Blur), (Crop|Motion|Gaussian Blur)\\)\n${job}(qvthost: exporter [^\n]+, class [^\n]+, file type [^\n]+\n)*(qvthost: importable [^\n]+\n)+qvthost: source [^\n]*/tone.wav\nqvthost:   No Video\nqvthost:   44100 Hz, Mono, [0-9;:]+\nqvthost: source [^\n]*/bars.tif\nqvthost:   720x480 [^\n]*\nqvthost:   No Audio\n.*qvthost: summary: 2 outputs: 2 Done\nsource +output +format +settings +status +size +time\n[^\n]*/tone\\.wav +[^\n]*\\.wav +Windows Waveform +[^\n]*48000 Hz[^\n]* +Done +[0-9.]+ kB +[0-9.]+ s\n[^\n]*/bars\\.tif +[^\n]*/bars\\.jpg +JPEG +720x480, Quality [0-9]+ +Done +[0-9.]+ kB +[0-9.]+ s\n.*shut down cleanly\n$")
elseif(CASE STREQUAL "plugins")
  # The test importer and the fake exporter in a folder of their own, chosen
  # on the command line over the variable; headless from the flag alone. The
  # second run finds them through the plug-in cache.
  file(MAKE_DIRECTORY ${HOME}/chosen)
  file(COPY ${IMPORTER} ${EXPORTER} ${KFEFFECT} DESTINATION ${HOME}/chosen)
  get_filename_component(importerName ${IMPORTER} NAME)
  unset(ENV{QVT_HEADLESS})
  set(args --headless --plugins ${HOME}/chosen)
  set(code 0)
  set(expect "^qvthost: starting headless\n${started}qvthost: plug-ins loaded from ${HOME}/chosen/ \\(--plugins\\)\nqvthost: importers found: 1 \\(Test Clip\\)\nqvthost: exporters found: 4 \\(Fake MP3, Fake WAVE, [^,\n]+, Fake Stills\\)\nqvthost: KF effects found: 1 \\(Fixture KF Effect\\)\n${job}(qvthost: exporter [^\n]*\n)+qvthost: importable Test Clip[^\n]*\n[^\n]*not opened[^\n]*\n[^\n]*not opened[^\n]*\nqvthost: no queue run: the sources cannot be opened\n(qvthost: status: [^\n]*\n)*qvthost: status: Loading ${importerName}\n(qvthost: status: [^\n]*\n)*qvthost: UI loop ran until idle[^\n]*\n${stopped}")
  set(runs 2)
elseif(CASE STREQUAL "console")
  # The export console commands run through the host on the test importer's
  # clip and the exporters declaring the standard parameters.
  file(MAKE_DIRECTORY ${HOME}/chosen)
  file(COPY ${IMPORTER} ${REST_EXPORTER} DESTINATION ${HOME}/chosen)
  file(WRITE ${HOME}/clip.tstclip "QVTTESTCLIP\nwidth=64\nheight=48\nrate=25/1\nframes=5\naudiorate=48000\nchannels=1\nvideo=1\n")
  set(args --headless --plugins ${HOME}/chosen
      --console "Zq.ExportToNULL ${HOME}/clip.tstclip,true,640,480,25,1,1,0,0,false"
      --console "Zq.ExportToNULL ${HOME}/clip.tstclip,false,false")
  set(code 0)
  set(expect "qvthost: console> Zq.ExportToNULL ${HOME}/clip.tstclip,true,640,480,25,1,1,0,0,false\nExport started...\nExport complete\nqvthost: automation Results: ElapsedMilliseconds = [0-9]+\\.[0-9]+\nqvthost: automation Results: Success = true\nqvthost: console> Zq.ExportToNULL ${HOME}/clip.tstclip,false,false\nDoVideo and DoAudio are both false -- there's nothing to do!\nqvthost: automation Results: Success = false\nqvthost: automation Results: Error = DoVideo and DoAudio are both false -- there's nothing to do!\n.*shut down cleanly\n$")
elseif(CASE STREQUAL "damagedkeys")
  # A damaged key store: the report names the file, the line and what to do,
  # and the file is left as it was.
  set(keys "QVTKeyStore 1\nK =a\nV d =n 12x\nE\n")
  file(MAKE_DIRECTORY ${HOME}/Registry)
  file(WRITE ${HOME}/Registry/user.keys "${keys}")
  set(args)
  set(code 1)
  # Errors go to standard error.
  set(stream err)
  set(expect "qvthost: loading the plug-ins failed: [^\n]*\nqvthost: the key store ${HOME}/Registry/user.keys is damaged at line 3: bad number\nqvthost: mend that line, or move the file aside to start with an empty key store \\(its settings are then lost\\)\n")
elseif(CASE STREQUAL "help")
  set(args --help)
  set(code 0)
  set(expect "^usage: qvthost")
elseif(CASE STREQUAL "pump")
  set(args --pump-for 30)
  set(code 0)
  set(expect "UI loop ran for 30 ms\n.*shut down cleanly\n$")
elseif(CASE STREQUAL "gui")
  # Under a virtual X server the windowed run's loop runs through GLib.
  unset(ENV{QVT_HEADLESS})
  execute_process(COMMAND ${XVFB_WRAPPER} ${HOST} --gui --pump-for 30 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "the UI runs in the GTK view through GLib's main loop\n.*UI loop ran for 30 ms\n.*shut down cleanly\n$")
    message(FATAL_ERROR "qvthost --gui: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  # The program without its window module beside it says which file it
  # could not open and why, and runs headless.
  file(COPY ${HOST} DESTINATION ${HOME}/bin)
  get_filename_component(name ${HOST} NAME)
  execute_process(COMMAND ${XVFB_WRAPPER} ${HOME}/bin/${name} --gui --pump-for 30 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  # The window was asked for: why it is not shown is a warning.
  if(NOT rc EQUAL 0 OR NOT err MATCHES "(^|\n)qvthost: the window module ${HOME}/bin/libQvtHostWindow.so cannot be opened: [^\n]*cannot open shared object file[^\n]*\n"
     OR NOT out MATCHES "UI loop ran for 30 ms\n.*shut down cleanly\n$")
    message(FATAL_ERROR "qvthost --gui without its window module: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  return()
elseif(CASE STREQUAL "guinodisplay")
  # A headless application keeps the headless model even with a display.
  execute_process(COMMAND ${XVFB_WRAPPER} ${HOST} --gui RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err MATCHES "(^|\n)qvthost: the application is headless: running the headless UI model\n")
    message(FATAL_ERROR "qvthost --gui, headless: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  unset(ENV{QVT_HEADLESS})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${HOST} --gui
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err MATCHES "(^|\n)qvthost: no display: running the headless UI model\n"
     OR NOT out MATCHES "shut down cleanly\n$")
    message(FATAL_ERROR "qvthost --gui without a display: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  return()
elseif(CASE STREQUAL "bad")
  foreach(bad "--pump-for;x" "--pump-for;-5" "--pump-for" "--frobnicate" "--plugins" "--plugins;"
              "--plugins;${HOME}/missing")
    execute_process(COMMAND ${HOST} ${bad} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: qvthost" OR out MATCHES "starting")
      message(FATAL_ERROR "qvthost ${bad}: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
    endif()
  endforeach()
  return()
endif()

foreach(run RANGE 1 ${runs})
  execute_process(COMMAND ${HOST} ${args} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL code)
    message(FATAL_ERROR "qvthost ${args} (run ${run}): exit ${rc}, expected ${code}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  if(NOT ${stream} MATCHES "${expect}")
    message(FATAL_ERROR "qvthost ${args} (run ${run}): report does not match\n${expect}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
  # A clean run says nothing on standard error.
  if(code EQUAL 0 AND NOT err STREQUAL "")
    message(FATAL_ERROR "qvthost ${args} (run ${run}): a clean run printed on standard error:\n${err}")
  endif()
endforeach()
if(CASE STREQUAL "damagedkeys")
  file(READ ${HOME}/Registry/user.keys kept)
  if(NOT kept STREQUAL keys)
    message(FATAL_ERROR "qvthost changed the damaged key store:\n${kept}")
  endif()
endif()
if(CASE STREQUAL "default" AND NOT EXISTS ${HOME}/prefs/QVTPrefs.xml)
  message(FATAL_ERROR "qvthost left no QVTPrefs.xml in ${HOME}/prefs")
endif()
