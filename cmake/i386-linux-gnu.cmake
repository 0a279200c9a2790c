# The 32-bit x86 tree (make test32): the host's g++ with g++-multilib's -m32, linking the
# i386 builds of the outside libraries that scripts/install-deps.sh --i386 installs beside
# the 64-bit ones. Files are read through 64-bit offsets everywhere: recordings pass 2 GiB.
# Floating point runs on SSE2 as in the 64-bit tree (x87's wider intermediates would round
# differently), so both trees draw, scale and mix alike.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse -D_FILE_OFFSET_BITS=64")
# Debian's i386 JVM library leaves one assembler helper (_SafeFetch32_impl) undefined; it
# loads and runs, but a program linked against it must not require every symbol of the
# libraries it loads to be defined. The 64-bit tree still checks our own libraries so.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -Wl,--allow-shlib-undefined")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")

# The JVM the Java bridge embeds: the i386 runtime's library with the 64-bit JDK's JNI
# headers (jni_md.h sizes jlong by the target, not by the JDK it came with).
set(JAVA_JVM_LIBRARY /usr/lib/jvm/java-17-openjdk-i386/lib/server/libjvm.so
    CACHE FILEPATH "The i386 JVM library")

# The multiarch folders of i386: find_library and find_package look there, and pkg-config
# reads only the i386 records (and the architecture-independent ones).
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_LIBRARY_PATH /usr/lib/i386-linux-gnu /lib/i386-linux-gnu)
# (Test compilations read this file too, in folders of their own: they use no pkg-config.)
get_property(_qv_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(_qv_in_try_compile)
  return()
endif()
set(QV_I386_PKGCONFIG_DIR ${CMAKE_BINARY_DIR}/i386-pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR}
    "${QV_I386_PKGCONFIG_DIR}:/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# liboauth's development package is not installed for i386 (its dependencies are not
# multi-arch): the record points at the i386 runtime library and the 64-bit headers, which
# are the same for both.
file(MAKE_DIRECTORY ${QV_I386_PKGCONFIG_DIR})
file(CREATE_LINK /usr/lib/i386-linux-gnu/liboauth.so.0 ${QV_I386_PKGCONFIG_DIR}/liboauth.so
     SYMBOLIC)
file(WRITE ${QV_I386_PKGCONFIG_DIR}/oauth.pc "\
Name: oauth
Description: liboauth, the i386 runtime with the architecture-independent headers
Version: 1.0.3
Libs: -L${QV_I386_PKGCONFIG_DIR} -loauth
Cflags: -I/usr/include
")
