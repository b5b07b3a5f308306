if(RMS_SANITIZE)
  add_compile_options(-fsanitize=${RMS_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RMS_SANITIZE})
endif()
