# Writes the opening lines as a C++ source: cmake -DINPUT=... -DOUTPUT=... -P
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}
  "// Generated from ${name}; do not edit.\n"
  "#include \"image/book/book_compiler.h\"\n\n"
  "namespace {\nconst char text[] = {${bytes} 0};\n}\n\n"
  "const char* const book::shipped_lines = text;\n"
  "const char* const book::shipped_lines_name = \"${name}\";\n")
