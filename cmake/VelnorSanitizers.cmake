# One switch for the whole tree, so that every library and test of a sanitizer build is instrumented.
if(VELNOR_SANITIZE)
  add_compile_options(-fsanitize=${VELNOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${VELNOR_SANITIZE})
endif()
