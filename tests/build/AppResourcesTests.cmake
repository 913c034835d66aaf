# Builds a small program whose app folder takes its resources by the app's
# rule; then edits a resource, builds again (the program itself is up to
# date), adds a resource, builds again, and checks each time that the folder
# holds the sources as they are now.
# Run as: cmake -DMODULE=.../AppResources.cmake -DWORK_DIR=... -DGENERATOR=... -P AppResourcesTests.cmake
cmake_minimum_required(VERSION 3.25)

function(build)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "the build failed: ${output}")
    endif()
endfunction()

function(expect_copy name contents)
    set(copy ${WORK_DIR}/build/App.app/${name})
    if(NOT EXISTS ${copy})
        message(SEND_ERROR "${name} did not reach the app folder")
        return()
    endif()
    file(READ ${copy} actual)
    if(NOT actual STREQUAL contents)
        message(SEND_ERROR "the app folder's ${name} reads \"${actual}\", not \"${contents}\"")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(WRITE ${WORK_DIR}/source/resources/main.jsbundle "first")
file(WRITE ${WORK_DIR}/source/resources/Info.plist "info")
file(WRITE ${WORK_DIR}/source/main.cpp "int main() { }\n")
file(WRITE ${WORK_DIR}/source/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(AppResources LANGUAGES CXX)
include(${MODULE})
add_executable(App main.cpp)
set_target_properties(App PROPERTIES RUNTIME_OUTPUT_DIRECTORY \${CMAKE_BINARY_DIR}/App.app)
add_app_resources(App \${CMAKE_SOURCE_DIR}/resources \${CMAKE_BINARY_DIR}/App.app)
")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/source -B ${WORK_DIR}/build -G ${GENERATOR}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "configuring failed: ${output}")
endif()
build()
expect_copy(main.jsbundle "first")
expect_copy(Info.plist "info")

# A later time stamp than the copy's, whatever the file system's resolution.
execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
file(WRITE ${WORK_DIR}/source/resources/main.jsbundle "edited")
build()
expect_copy(main.jsbundle "edited")
expect_copy(Info.plist "info")

file(WRITE ${WORK_DIR}/source/resources/Tolmaren.entitlements "new")
build()
expect_copy(Tolmaren.entitlements "new")

file(REMOVE_RECURSE ${WORK_DIR})
