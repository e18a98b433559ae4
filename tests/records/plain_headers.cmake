# Lists every header each plain header reaches (the compiler's -MM) and fails
# naming the header and what it reached in compositor/, engine/ or epoxy.
set(plain records/gpu_handles.h records/camera.h records/scene.h setup/setup_file.h setup/open_save.h)
set(flags -std=c++20 -MM -x c++ -I${ROOT})
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
foreach(header ${plain})
  execute_process(COMMAND ${COMPILER} ${flags} ${ROOT}/${header}
                  OUTPUT_VARIABLE reached ERROR_VARIABLE error RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${header} cannot be read on its own: ${error}")
  endif()
  string(REGEX MATCHALL "[^ \\\n]*(/compositor/|/engine/|/epoxy/)[^ \\\n]*" wrong "${reached}")
  if(wrong)
    message(FATAL_ERROR "${header} reaches ${wrong}.")
  endif()
endforeach()
