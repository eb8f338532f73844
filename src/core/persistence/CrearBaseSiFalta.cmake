# cmake -DCLI=dictagro-cli -DRUTA=.../DATA/DICTAGRO.sqlite -P CrearBaseSiFalta.cmake
# Creates the database with `crear-base` unless the file is already there.
if(EXISTS "${RUTA}")
    return()
endif()
execute_process(COMMAND "${CLI}" crear-base "${RUTA}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "crear-base ${RUTA} failed (${rc})")
endif()
