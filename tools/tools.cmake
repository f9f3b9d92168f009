# The sample BBS directory that `make run` starts the editor in: 300 users
# with the last-read flag set. It is made again only when the generator's
# source changes (not each time the application it links is rebuilt), so
# that what was edited in it survives the next run.
set(ZOLT_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
add_custom_command(
  OUTPUT ${ZOLT_SAMPLE_DIR}/USERS.BBS ${ZOLT_SAMPLE_DIR}/LASTREAD.BBS ${ZOLT_SAMPLE_DIR}/CONFIG.BBS
  COMMAND mkbbs ${ZOLT_SAMPLE_DIR} --users 300 --lastread-flag 1
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mkbbs.cpp
  COMMENT "Making the sample BBS directory ${ZOLT_SAMPLE_DIR}"
  VERBATIM)
add_custom_target(sample DEPENDS ${ZOLT_SAMPLE_DIR}/USERS.BBS)
add_dependencies(sample mkbbs)

# The help file beside the sample users, so that F1 works in `make run`; it
# is copied again whenever the help file is compiled again.
add_custom_command(
  OUTPUT ${ZOLT_SAMPLE_DIR}/ZOLT.HLP
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZOLT_SAMPLE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_BINARY_DIR}/ZOLT.HLP ${ZOLT_SAMPLE_DIR}/ZOLT.HLP
  DEPENDS ${CMAKE_BINARY_DIR}/ZOLT.HLP
  COMMENT "Copying ZOLT.HLP into ${ZOLT_SAMPLE_DIR}"
  VERBATIM)
add_custom_target(sample_help DEPENDS ${ZOLT_SAMPLE_DIR}/ZOLT.HLP)
add_dependencies(sample_help helpfile)
add_dependencies(sample sample_help)
