# Copies the program data kept in the repository (SRC) into the program folder
# (DST). A repository without program data yet copies nothing.
file(MAKE_DIRECTORY "${DST}")
if(EXISTS "${SRC}")
  file(COPY "${SRC}/" DESTINATION "${DST}")
endif()
