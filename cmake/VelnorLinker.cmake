# Links with LLVM's lld where the machine has it: the same programs, linked in a fraction of the
# time the default linker takes over the dozens of test programs each build tree makes.
# -DVELNOR_LINKER=default keeps the compiler's own linker.
set(VELNOR_LINKER "lld" CACHE STRING "Linker for every program: lld (where present) or default")
if(VELNOR_LINKER STREQUAL "lld")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld VELNOR_HAVE_LLD)
  if(VELNOR_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
