# Writes a C++ source that holds the file INPUT byte for byte and registers it as a resource of
# the program, as a resource compiler would place a binary file in the executable.
#   cmake -DINPUT=file -DOUTPUT=source.cpp -DTYPE=FILE -DID=134 -P embed_resource.cmake
foreach(variable INPUT OUTPUT TYPE ID)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "embed_resource.cmake needs -D${variable}=...")
  endif()
endforeach()

file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" digits)
if(digits EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)

file(WRITE "${OUTPUT}.new"
"// Generated at build time from ${name}: resource ${TYPE} ${ID}, ${size} bytes. Do not edit.
#include \"platform/resources.h\"

namespace {

alignas(16) const unsigned char resourceBytes[${size}] = {${bytes}};

const platform::ResourceEntry resource(u\"${TYPE}\", ${ID}, resourceBytes, sizeof resourceBytes);

}  // namespace
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
