# cmake -DIN=<text file> -DOUT=<.inc> -P embed_text.cmake
# Writes the file's text as one C++ raw string literal.
file(READ ${IN} content)
string(FIND "${content}" ")vesk_text\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw string delimiter")
endif()
file(WRITE ${OUT} "R\"vesk_text(${content})vesk_text\"\n")
