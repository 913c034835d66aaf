# Configures the project with map-service keys of the wrong length or with a
# character outside the key's alphabet: each must be refused with its reason.
# Run as: cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P MapServiceKeyTests.cmake
cmake_minimum_required(VERSION 3.25)
set(valid "TolmarenDevelopmentMapKey-0000000000000")
set(cases
    "abc|must be 39 characters long: the one given has 3"
    "${valid}0|the one given has 40"
    "TolmarenDevelopmentMapKey-000000000000|the one given has 38"
    "|the one given has 0"
    "TolmarenDevelopmentMapKey-000000000000!|only letters, digits")

foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 key)
    list(GET parts 1 expected)
    file(REMOVE_RECURSE "${WORK_DIR}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
            -DTOLMAREN_MAP_SERVICE_KEY=${key}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \n]+" " " output "${output}")
    if(status EQUAL 0 OR NOT output MATCHES "${expected}")
        message(SEND_ERROR "the key '${key}' was not refused with \"${expected}\": ${output}")
    elseif(output MATCHES "${key}" AND NOT key STREQUAL "")
        message(SEND_ERROR "the refusal of '${key}' prints the key")
    endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
