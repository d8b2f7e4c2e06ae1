# Writes a tool's man page from its --help and --version (help2man), at
# install time, with the paths of the install it goes to: the doc pages where
# the install puts them rather than in the source tree, an EXAMPLES section
# with the README's commands for the tool (its shell blocks, with the
# installed examples in place of the source tree's), and SEE ALSO.
# cmake -DHELP2MAN=... -DPROGRAM=... -DTOOL=... -DOUTPUT=... -DREADME=...
#       -DSOURCE_DOCDIR=... -DPREFIX=... -DDOCDIR=... -DDATADIR=...
#       -DTOOLS="varn-host;varn-sim;varn-send" -P ManPage.cmake
foreach(dir DOCDIR DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    set(installed_${dir} "${${dir}}")
  else()
    set(installed_${dir} "${PREFIX}/${${dir}}")
  endif()
endforeach()
set(examples_dir "${installed_DATADIR}/varn/examples")

# A line of text for roff: backslashes and hyphens escaped, and a leading
# dot or quote kept from reading as a request.
function(roff_text out_var text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  if(text MATCHES "^[.']")
    set(text "\\&${text}")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# The README's shell commands that run this tool, continuation lines
# joined, as a user of the installed tree types them.
file(STRINGS "${README}" readme_lines)
set(in_block OFF)
set(command "")
set(commands "")
foreach(line IN LISTS readme_lines)
  if(NOT in_block)
    if(line STREQUAL "```sh")
      set(in_block ON)
    endif()
    continue()
  endif()
  if(line STREQUAL "```")
    set(in_block OFF)
    continue()
  endif()
  if(line MATCHES "^#")
    continue()
  endif()
  string(STRIP "${line}" line)
  if(line MATCHES "\\\\$")
    string(REGEX REPLACE " *\\\\$" " " line "${line}")
    string(APPEND command "${line}")
    continue()
  endif()
  string(APPEND command "${line}")
  if(command MATCHES "(^| )build/default/bin/${TOOL} ")
    string(REPLACE "build/default/bin/" "" command "${command}")
    string(REGEX REPLACE "(\\$PWD/)?examples/" "${examples_dir}/" command "${command}")
    list(APPEND commands "${command}")
  endif()
  set(command "")
endforeach()

set(include_file "${OUTPUT}.include")
set(sections "")
if(commands)
  string(APPEND sections "[EXAMPLES]\nFrom the README (${installed_DOCDIR}/README.md):\n.PP\n.nf\n")
  foreach(command IN LISTS commands)
    roff_text(text "${command}")
    string(APPEND sections "${text}\n")
  endforeach()
  string(APPEND sections ".fi\n")
endif()
string(APPEND sections "[SEE ALSO]\n")
set(others "")
foreach(other IN LISTS TOOLS)
  if(NOT other STREQUAL TOOL)
    list(APPEND others ".BR ${other} (1)")
  endif()
endforeach()
list(JOIN others ",\n" others)
roff_text(docs "${installed_DOCDIR}")
string(APPEND sections "${others},\nand the documentation in ${docs}: README.md, usage.md,\n"
       "host\\-file.md, plant\\-file.md, varn\\-send.md and the others there.\n")
file(WRITE "${include_file}" "${sections}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --include=${include_file} --output=${OUTPUT}.new
          ${PROGRAM}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed: ${result}")
endif()
file(READ ${OUTPUT}.new page)
string(REPLACE "${SOURCE_DOCDIR}" "${installed_DOCDIR}" page "${page}")
file(WRITE ${OUTPUT} "${page}")
file(REMOVE ${OUTPUT}.new ${include_file})
