# SANITIZE is a comma-separated list handed to -fsanitize (address,undefined or thread).
set(SANITIZE "" CACHE STRING "Sanitizers to build with")
if(SANITIZE)
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${SANITIZE})
endif()
