# Makes the Windows build's zip with cpack and checks that it holds the tool, the README and the
# settings file, and nothing else.
#   cmake -DBUILD=<Windows build folder> -DCPACK=<cpack> -P check_package.cmake
set(zip "${BUILD}/vornel-windows.zip")
file(REMOVE "${zip}")
execute_process(COMMAND "${CPACK}" WORKING_DIRECTORY "${BUILD}" RESULT_VARIABLE failed
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed OR NOT EXISTS "${zip}")
  message(FATAL_ERROR "cpack made no ${zip}:\n${output}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${zip}" RESULT_VARIABLE failed
                OUTPUT_VARIABLE listing)
string(STRIP "${listing}" listing)
string(REPLACE "\n" ";" entries "${listing}")
list(SORT entries)
set(expected vornel-windows/README.txt vornel-windows/VornelSettings.ini vornel-windows/vornel.exe)
if(failed OR NOT entries STREQUAL expected)
  message(FATAL_ERROR "${zip} holds:\n${listing}\nexpected:\n${expected}")
endif()
