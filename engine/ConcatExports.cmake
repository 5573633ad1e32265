# Joins export lists (one name a line, '#' comments) into one file OUT.
set(text "")
foreach(input IN LISTS INPUTS)
  if(input)
    file(READ ${input} part)
    string(APPEND text "${part}\n")
  endif()
endforeach()
file(WRITE ${OUT} "${text}")
