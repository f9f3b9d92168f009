# The help compiler and the help file it makes from help/zolt.hlp.txt.

# The compiling logic is a library of its own so that the tests can feed it
# sources directly.
add_library(zolt_helpcompile STATIC ${CMAKE_CURRENT_SOURCE_DIR}/hlpc/helpcompile.cpp)
target_include_directories(zolt_helpcompile PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(hlpc PRIVATE zolt_helpcompile)

set(ZOLT_HELP_SOURCE ${CMAKE_SOURCE_DIR}/help/zolt.hlp.txt)
set(ZOLT_HELP_FILE ${CMAKE_BINARY_DIR}/ZOLT.HLP)
add_custom_command(
  OUTPUT ${ZOLT_HELP_FILE}
  COMMAND hlpc ${ZOLT_HELP_SOURCE} ${ZOLT_HELP_FILE}
  DEPENDS hlpc ${ZOLT_HELP_SOURCE}
  COMMENT "Compiling the help file ZOLT.HLP"
  VERBATIM)
add_custom_target(helpfile ALL DEPENDS ${ZOLT_HELP_FILE})
