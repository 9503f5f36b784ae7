# Every third-party library the tree uses, found once and exposed as a qv:: alias so modules name them
# the same way whether they come from a CMake package or from pkg-config. Libraries are found lazily:
# a module that lists qv::cairo makes the configure step look for cairo.
find_package(PkgConfig REQUIRED)

# pkg-config name for each qv:: library served by pkg-config.
set(_qv_pkgconfig_libs
  freetype=freetype2 fontconfig=fontconfig harfbuzz=harfbuzz harfbuzz_subset=harfbuzz-subset
  icu_uc=icu-uc icu_i18n=icu-i18n lcms2=lcms2 cairo=cairo poppler_glib=poppler-glib
  rsvg=librsvg-2.0 png=libpng jpeg=libjpeg gif=libgif webp=libwebp webpdemux=libwebpdemux
  tiff=libtiff-4 zip=libzip pcre2=libpcre2-8 qrcodegen=qrcodegencpp zlib=zlib imgui=imgui glfw=glfw3 gl=gl
  geom2=2geom xxhash=libxxhash deflate=libdeflate x11=x11)

function(qv_require_lib name)
  if(TARGET qv::${name})
    return()
  endif()
  foreach(entry IN LISTS _qv_pkgconfig_libs)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 key)
    list(GET pair 1 pc)
    if(key STREQUAL name)
      pkg_check_modules(QV_PC_${name} REQUIRED IMPORTED_TARGET GLOBAL ${pc})
      # GLib-based packages (librsvg, poppler-glib) ask for -pthread when compiling, which only
      # defines _REENTRANT: dropped, so that every file of the tree compiles with the same options.
      # Threads are still linked (-pthread stays a link option).
      get_target_property(_opts PkgConfig::QV_PC_${name} INTERFACE_COMPILE_OPTIONS)
      if(_opts)
        list(REMOVE_ITEM _opts -pthread)
        set_target_properties(PkgConfig::QV_PC_${name} PROPERTIES INTERFACE_COMPILE_OPTIONS "${_opts}")
      endif()
      if(name STREQUAL "imgui")
        # Debian's library is static and holds the FreeType font builder. As a static imported library
        # the linker gets FreeType after it (pkg-config's flags alone would let the shared FreeType come
        # first and be dropped as not needed).
        qv_require_lib(freetype)
        set(_libs ${QV_PC_imgui_LINK_LIBRARIES})
        list(POP_FRONT _libs _archive)
        add_library(qv_imgui_static STATIC IMPORTED GLOBAL)
        set_target_properties(qv_imgui_static PROPERTIES
          IMPORTED_LOCATION "${_archive}"
          INTERFACE_INCLUDE_DIRECTORIES "${QV_PC_imgui_INCLUDE_DIRS}"
          INTERFACE_LINK_LIBRARIES "qv::freetype;${_libs};m")
        add_library(qv::imgui ALIAS qv_imgui_static)
        return()
      endif()
      add_library(qv::${name} ALIAS PkgConfig::QV_PC_${name})
      return()
    endif()
  endforeach()
  if(name STREQUAL "fmt")
    find_package(fmt REQUIRED)
    add_library(qv::fmt ALIAS fmt::fmt)
  elseif(name STREQUAL "tbb")
    find_package(TBB REQUIRED)
    add_library(qv::tbb ALIAS TBB::tbb)
  elseif(name STREQUAL "qpdf")
    find_package(qpdf REQUIRED)
    add_library(qv::qpdf ALIAS qpdf::libqpdf)
  elseif(name STREQUAL "json")
    find_package(nlohmann_json REQUIRED)
    add_library(qv::json ALIAS nlohmann_json::nlohmann_json)
  elseif(name STREQUAL "simdjson")
    find_package(simdjson REQUIRED)
    add_library(qv::simdjson ALIAS simdjson::simdjson)
  elseif(name STREQUAL "hyphen")
    # libhyphen ships no pkg-config file.
    find_library(QV_HYPHEN_LIB hyphen REQUIRED)
    add_library(qv_hyphen INTERFACE)
    target_link_libraries(qv_hyphen INTERFACE ${QV_HYPHEN_LIB})
    add_library(qv::hyphen ALIAS qv_hyphen)
  elseif(name STREQUAL "stb")
    add_library(qv_stb INTERFACE)
    target_include_directories(qv_stb SYSTEM INTERFACE /usr/include/stb)
    add_library(qv::stb ALIAS qv_stb)
  elseif(name STREQUAL "threads")
    find_package(Threads REQUIRED)
    add_library(qv::threads ALIAS Threads::Threads)
  else()
    message(FATAL_ERROR "unknown third-party library qv::${name}")
  endif()
endfunction()
