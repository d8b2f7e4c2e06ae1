# Writes a tool's man page from its --help and --version (help2man), with the
# doc pages named where the install puts them rather than in the source tree.
# cmake -DHELP2MAN=... -DPROGRAM=... -DOUTPUT=... -DSOURCE_DOCDIR=...
#       -DINSTALLED_DOCDIR=... -P ManPage.cmake
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --output=${OUTPUT}.new ${PROGRAM}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed: ${result}")
endif()
file(READ ${OUTPUT}.new page)
string(REPLACE "${SOURCE_DOCDIR}" "${INSTALLED_DOCDIR}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new)
