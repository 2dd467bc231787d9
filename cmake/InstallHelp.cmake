# Copies the help file into the help folder beside the program. The context pages
# cut from an earlier help file are removed, so that they are cut again from this one.
file(GLOB pages "${DIR}/*.html")
if(pages)
  file(REMOVE ${pages})
endif()
file(COPY "${SRC}" DESTINATION "${DIR}")
