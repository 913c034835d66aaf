# The map service's key is 39 characters, each a letter, a digit, '_' or '-'.
# A key of another form would reach the map kit and fail only when the first
# map is shown, so the build refuses it when it is configured. The key itself
# is never printed. Also runs on its own: cmake -DTOLMAREN_MAP_SERVICE_KEY=... -P
if(NOT TOLMAREN_MAP_SERVICE_KEY MATCHES "^[A-Za-z0-9_-]*$")
    message(FATAL_ERROR "TOLMAREN_MAP_SERVICE_KEY may hold only letters, digits, '_' and '-'")
endif()
string(LENGTH "${TOLMAREN_MAP_SERVICE_KEY}" map_service_key_length)
if(NOT map_service_key_length EQUAL 39)
    message(FATAL_ERROR
        "TOLMAREN_MAP_SERVICE_KEY must be 39 characters long: the one given has ${map_service_key_length}")
endif()
