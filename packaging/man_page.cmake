# Writes a short man page for PROGRAM from its own --help text:
# cmake -DPROGRAM=path -DNAME=velmora -DOUT=velmora.1 -DVERSION=1.31 -P man_page.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed")
endif()
set(summaries_velmora "the VELMORA disk magazine, issue \"The Last One\"")
set(summaries_vlm "authoring command for the VELMORA magazine's pack, songs and picture")
# roff: backslashes doubled, lines that start with a dot or quote protected.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
file(WRITE ${OUT}
  ".TH ${NAME} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${summaries_${NAME}}\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n")
