# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -P embed_text.cmake
# Turns a text file into a C++ string constant in namespace vdt.
file(READ "${INPUT}" text)
set(delimiter "vdt_text")
file(WRITE "${OUTPUT}" "// Made from ${INPUT} by the build.\nnamespace vdt {\nextern const char* const ${NAME};\nconst char* const ${NAME} = R\"${delimiter}(${text})${delimiter}\";\n} // namespace vdt\n")
