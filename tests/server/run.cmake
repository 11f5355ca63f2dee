# Runs `npm test` in the server folder once its packages are installed; with
# -DSCALED=ON against the services of SORVO_DATABASE_URL and SORVO_REDIS_URL,
# otherwise against the embedded default.
if(NOT SCALED)
  unset(ENV{SORVO_DATABASE_URL})
  unset(ENV{SORVO_REDIS_URL})
endif()
if(NOT EXISTS ${SERVER_DIR}/node_modules/socket.io)
  message(FATAL_ERROR "server packages are missing: run tools/setup.sh (npm ci in server/)")
endif()
execute_process(COMMAND ${NPM} test WORKING_DIRECTORY ${SERVER_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "server tests failed")
endif()
