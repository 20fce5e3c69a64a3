# Writes the build's date and time into the header OUTPUT from the template TEMPLATE. The build runs it
# every time (target varnis_build_stamp); configure_file leaves the header untouched when its text is the
# same, so only a new stamp recompiles the one file that includes it. SOURCE_DATE_EPOCH, when set, fixes
# the time, for builds that must come out the same.
if(NOT DEFINED OUTPUT OR NOT DEFINED TEMPLATE)
    message(FATAL_ERROR "usage: cmake -DTEMPLATE=<in> -DOUTPUT=<header> -P BuildStamp.cmake")
endif()
string(TIMESTAMP VARNIS_BUILD_STAMP "%Y-%m-%d %H:%M:%S")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
